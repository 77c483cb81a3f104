// daily_log.cpp: the daily log: folder beside the host's executable (or in LUMORA_LOG_DIR), day files, line format and
// the once-per-load pruning that keeps the day files of the last eight days.
#include "host/daily_log.h"

#include <cstdio>
#include <string>
#include <vector>

#include "host/platform.h"

namespace {

constexpr int kKeptDays = 8;
constexpr std::int64_t kSecondsPerDay = 86400;

std::string DayFileName(int year, int month, int day) {
  char name[64];
  std::snprintf(name, sizeof name, "Lumoralog%04d%02d%02d.txt", year, month, day);
  return name;
}

std::vector<std::string> KeepList() {
  std::vector<std::string> keep;
  std::int64_t seconds = CalendarSeconds();
  for (int i = 0; i < kKeptDays; ++i, seconds -= kSecondsPerDay) {
    int year, month, day;
    LocalDateOf(seconds, year, month, day);
    keep.push_back(DayFileName(year, month, day));
  }
  return keep;
}

bool IsKept(const std::vector<std::string>& keep, const std::string& name) {
  for (const std::string& kept : keep) {
    if (kept == name) return true;  // byte for byte, letter case included
  }
  return false;
}

// LUMORA_LOG_DIR, when set, names the folder that holds "dlllog(Lumora)"; else the executable's folder does.
std::string LogParentFolder() {
  std::string folder = ReadSetting("LUMORA_LOG_DIR");
  if (folder.empty()) return ExecutableFolder();
  if (folder.back() != '/' && folder.back() != PathSeparator()[0]) folder += PathSeparator();
  return folder;
}

void AppendLine(const std::string& folder, const char* text) {
  const LocalTime now = ReadLocalTime();
  const std::string path = folder + DayFileName(now.year, now.month, now.day);
  std::FILE* file = OpenForAppending(path);
  if (!file) return;  // the line is lost; logging never fails the call
  std::fprintf(file, "[%02d:%02d:%02d:%03d] %s\n", now.hour, now.minute, now.second, now.millisecond, text);
  std::fclose(file);
}

}  // namespace

std::string LogFolder() { return LogParentFolder() + "dlllog(Lumora)" + PathSeparator(); }

void PruneLogFolder(const std::string& folder) {
  const std::vector<std::string> keep = KeepList();
  for (const std::string& name : ListTextFiles(folder)) {
    if (!IsKept(keep, name)) RemoveFile(folder + name);
  }
}

void WriteLogInFolder(const std::string& folder, const char* text) {
  try {
    MakeFolder(folder);
    if (!LogPrunedSinceLoad()) {
      PruneLogFolder(folder);
      MarkLogPruned();
    }
    AppendLine(folder, text ? text : "");
  } catch (...) {
    // Logging never fails the caller, not even when memory runs out.
  }
}

void WriteLog(const char* text) {
  try {
    WriteLogInFolder(LogFolder(), text);
  } catch (...) {
  }
}
