// platform_win.cpp: clock, executable folder, folder listing, files and settings on Win32.
#include "host/platform.h"

#include <windows.h>

#include <ctime>

namespace {

// The ANSI file functions stop at MAX_PATH (less a file name's room for CreateDirectoryA). Longer log
// paths go through the wide functions with the "\\?\" prefix, which lifts that limit.
constexpr std::size_t kShortPathLimit = MAX_PATH - 12;

bool IsLong(const std::string& path) { return path.size() >= kShortPathLimit; }

std::wstring WidePath(const std::string& path) {
  const int units = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  std::wstring wide(units > 0 ? static_cast<std::size_t>(units) : 1, L'\0');
  if (units > 0) MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], units);
  wide.resize(wide.size() - 1);
  if (wide.size() > 2 && wide[1] == L':' && wide[2] == L'\\') return L"\\\\?\\" + wide;
  if (wide.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + wide.substr(2);
  return wide;
}

std::string AnsiName(const char* name) { return name; }

std::string AnsiName(const wchar_t* name) {
  const int bytes = WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
  std::string ansi(bytes > 0 ? static_cast<std::size_t>(bytes) : 1, '\0');
  if (bytes > 0) WideCharToMultiByte(CP_ACP, 0, name, -1, &ansi[0], bytes, nullptr, nullptr);
  ansi.resize(ansi.size() - 1);
  return ansi;
}

// Lists the plain files that `search` (a started search) finds, by their ANSI names.
template <typename Entry, typename Next>
std::vector<std::string> CollectFiles(HANDLE search, Entry& entry, Next next) {
  std::vector<std::string> names;
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;  // folders, the dot entries among them
    names.push_back(AnsiName(entry.cFileName));
  } while (next(search, &entry));
  FindClose(search);
  return names;
}

}  // namespace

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

void MakeFolder(const std::string& path) {
  if (IsLong(path)) CreateDirectoryW(WidePath(path).c_str(), nullptr);
  else CreateDirectoryA(path.c_str(), nullptr);
}

std::vector<std::string> ListTextFiles(const std::string& folder) {
  const std::string mask = folder + "*.txt";
  if (IsLong(mask)) {
    WIN32_FIND_DATAW entry{};
    return CollectFiles(FindFirstFileW(WidePath(mask).c_str(), &entry), entry, FindNextFileW);
  }
  WIN32_FIND_DATAA entry{};
  return CollectFiles(FindFirstFileA(mask.c_str(), &entry), entry, FindNextFileA);
}

std::FILE* OpenForAppending(const std::string& path) {
  return IsLong(path) ? _wfopen(WidePath(path).c_str(), L"a+") : std::fopen(path.c_str(), "a+");
}

void AppendLineToFile(std::FILE* file, const char* prefix, std::size_t prefixLength, const char* text) {
  std::fwrite(prefix, 1, prefixLength, file);
  std::fputs(text, file);
  std::fputc('\n', file);
  std::fflush(file);
}

void RemoveFile(const std::string& path) {
  if (IsLong(path)) DeleteFileW(WidePath(path).c_str());
  else DeleteFileA(path.c_str());
}

std::string ReadSetting(const char* name) {
  const DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
  if (size == 0) return "";
  std::string value(size, '\0');
  const DWORD n = GetEnvironmentVariableA(name, &value[0], size);
  value.resize(n < size ? n : 0);
  return value;
}
