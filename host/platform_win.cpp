// platform_win.cpp: clock, executable folder, folder listing, files, settings and blocks on Win32.
#include "host/platform.h"

#include <windows.h>

#include <ctime>

LocalTime ReadLocalTime() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

std::int64_t CalendarSeconds() { return static_cast<std::int64_t>(_time64(nullptr)); }

void LocalDateOf(std::int64_t seconds, int& year, int& month, int& day) {
  const __time64_t t = static_cast<__time64_t>(seconds);
  tm local{};
  _localtime64_s(&local, &t);
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
}

std::string ExecutableFolder() {
  std::string path(32768, '\0');
  const DWORD n = GetModuleFileNameA(nullptr, &path[0], static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return "";
  path.resize(n);
  const std::size_t slash = path.rfind('\\');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

const char* PathSeparator() { return "\\"; }

void MakeFolder(const std::string& path) { CreateDirectoryA(path.c_str(), nullptr); }

std::vector<std::string> ListTextFiles(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry{};
  const HANDLE search = FindFirstFileA((folder + "*.txt").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;  // folders, the dot entries among them
    names.emplace_back(entry.cFileName);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  return names;
}

void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

std::string ReadSetting(const char* name) {
  const DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
  if (size == 0) return "";
  std::string value(size, '\0');
  const DWORD n = GetEnvironmentVariableA(name, &value[0], size);
  value.resize(n < size ? n : 0);
  return value;
}

char* AllocateZeroedBlock(std::size_t size) {
  // Committed pages come zero-filled and cost nothing until they are touched.
  return static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void FreeZeroedBlock(char* block, std::size_t) {
  if (block) VirtualFree(block, 0, MEM_RELEASE);
}
