// daily_log.cpp: the daily log: folder beside the host's executable (or in LUMORA_LOG_DIR), day files, line
// format, the once-per-load pruning that keeps the day files of the last eight days, and the call's log, which
// makes the folder once and keeps the day file open until the call ends.
#include "host/daily_log.h"

#include <cstdio>
#include <string>
#include <utility>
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

// The executable's folder, looked up once per load (the executable does not move while it runs).
const std::string& ExecutableFolderOfLoad() {
  static const std::string folder = ExecutableFolder();
  return folder;
}

// The folder that holds "dlllog(Lumora)": the one LUMORA_LOG_DIR names (a setting, read at every call) when it
// is set, else the executable's folder.
std::string LogBaseFolder() {
  std::string folder = ReadSetting("LUMORA_LOG_DIR");
  if (folder.empty()) return ExecutableFolderOfLoad();
  if (folder.back() != '/' && folder.back() != PathSeparator()[0]) folder += PathSeparator();
  return folder;
}

// What a call's log keeps between its lines: the folder made for it and the open day file.
struct OpenCallLog {
  int depth = 0;          // open CallLog scopes (a refused nested call opens one inside the call's)
  std::string folder;     // the folder made during this call ("" before its first line)
  std::string path;       // the day file that `file` holds open
  std::FILE* file = nullptr;
};

OpenCallLog g_callLog;  // calls are serialised by the exports' call lock

void CloseDayFile(OpenCallLog& log) {
  if (log.file) std::fclose(log.file);
  log.file = nullptr;
  log.path.clear();
}

// Makes the folder, once per call while a call's log is open, on every line otherwise.
void MakeFolderOnce(const std::string& folder) {
  if (g_callLog.depth > 0 && g_callLog.folder == folder) return;
  MakeFolder(folder);
  if (g_callLog.depth > 0) g_callLog.folder = folder;
}

// The day file for `path`: kept open while a call's log is open (opened again when the day or the folder
// changes), else opened for this line alone; nullptr when it cannot be opened.
std::FILE* DayFile(const std::string& path, bool& closeAfterLine) {
  closeAfterLine = g_callLog.depth == 0;
  if (closeAfterLine) return OpenForAppending(path);
  if (g_callLog.file && g_callLog.path == path) return g_callLog.file;
  CloseDayFile(g_callLog);
  g_callLog.file = OpenForAppending(path);
  if (g_callLog.file) g_callLog.path = path;
  return g_callLog.file;
}

void AppendLine(const std::string& folder, const char* text) {
  const LocalTime now = ReadLocalTime();
  const std::string path = folder + DayFileName(now.year, now.month, now.day);
  bool closeAfterLine = true;
  std::FILE* file = DayFile(path, closeAfterLine);
  if (!file) return;  // the line is lost; logging never fails the call
  char stamp[32];
  const int stampLength = std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d:%03d] ", now.hour, now.minute,
                                        now.second, now.millisecond);
  if (stampLength > 0) AppendLineToFile(file, stamp, static_cast<std::size_t>(stampLength), text);
  if (closeAfterLine) std::fclose(file);
}

}  // namespace

std::string LogFolder() { return LogBaseFolder() + "dlllog(Lumora)" + PathSeparator(); }

void PruneLogFolder(const std::string& folder) {
  const std::vector<std::string> keep = KeepList();
  for (const std::string& name : ListTextFiles(folder)) {
    if (!IsKept(keep, name)) RemoveFile(folder + name);
  }
}

CallLog::CallLog() { ++g_callLog.depth; }

CallLog::~CallLog() {
  if (--g_callLog.depth > 0) return;
  CloseDayFile(g_callLog);
  g_callLog.folder.clear();
}

void WriteLogInFolder(const std::string& folder, const char* text) {
  try {
    MakeFolderOnce(folder);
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
