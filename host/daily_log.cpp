// daily_log.cpp: the daily log: folder beside the host's executable (or in LUMORA_LOG_DIR), day files, line
// format, the once-per-load pruning that keeps the day files of the last eight days, the call's log, which
// opens the folder once and keeps the day file open until the call ends, and the reasons a log is refused.
#include "host/daily_log.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kKeptDays = 8;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr const char kLogDirSetting[] = "LUMORA_LOG_DIR";
constexpr const char kLogFolderName[] = "dlllog(Lumora)";
// Made and deleted again by ExamineLog to learn whether files can be made in the folder.
constexpr const char kProbeFile[] = "lumora-check.probe";

// What each refusal means (lumora-host --check).
struct RefusalText {
  LogRefusal refusal;
  const char* text;
};

constexpr RefusalText kRefusalTexts[] = {
    {LogRefusal::kNone, "is used"},
    {LogRefusal::kRelativeLogDir, "is a relative path: no log is written (give an absolute path)"},
    {LogRefusal::kNoFolder, "cannot be told (the executable's folder, or an installed program's user's home, is unknown)"},
    {LogRefusal::kCannotMake, "is missing and cannot be made"},
    {LogRefusal::kLink, "is a link (a symbolic link, or on Windows a junction): not used, no log is written"},
    {LogRefusal::kNotAFolder, "is no folder"},
    {LogRefusal::kOtherOwner, "belongs to another user: not used, no log is written (the log holds patient data)"},
    {LogRefusal::kCannotOpen, "cannot be opened or made private"},
    {LogRefusal::kDayFileNotRegular, "holds a day file of today that is not a regular file: no line is written"},
    {LogRefusal::kDayFileOtherOwner, "holds a day file of today of another user: no line is written"},
    {LogRefusal::kDayFileLinked, "holds a day file of today with a second name (a hard link): no line is written"},
    {LogRefusal::kDayFileCannotOpen, "cannot be written: the log would be lost"},
};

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

void PruneLogFolder(const LogFolderHandle& folder) {
  const std::vector<std::string> keep = KeepList();
  for (const std::string& name : ListTextFiles(folder)) {
    if (!IsKept(keep, name)) RemoveLogFile(folder, name);
  }
}

// The executable's folder, looked up once per load (the executable does not move while it runs).
const std::string& ExecutableFolderOfLoad() {
  static const std::string folder = ExecutableFolder();
  return folder;
}

// What a call's log keeps between its lines: the folder opened for it and the open day file.
struct OpenCallLog {
  int depth = 0;          // open CallLog scopes (a refused nested call opens one inside the call's)
  std::string folder;     // the folder opened (or refused) during this call ("" before its first line)
  LogRefusal refusal = LogRefusal::kNone;  // the folder's
  LogFolderHandle handle;
  std::string dayFile;    // the day file that `file` holds open
  std::FILE* file = nullptr;
};

OpenCallLog g_callLog;  // calls are serialised by the exports' call lock

void CloseDayFile(OpenCallLog& log) {
  if (log.file) std::fclose(log.file);
  log.file = nullptr;
  log.dayFile.clear();
}

// The folder for this line: opened once per call while a call's log is open (a refused one is not tried again
// in the call), else into `own` for this line alone; nullptr when it is refused.
const LogFolderHandle* FolderForLine(const std::string& folder, LogFolderHandle& own) {
  if (g_callLog.depth == 0) return OpenLogFolder(folder, own) == LogRefusal::kNone ? &own : nullptr;
  if (g_callLog.folder.empty() || g_callLog.folder != folder) {
    CloseDayFile(g_callLog);
    g_callLog.folder = folder;
    g_callLog.refusal = OpenLogFolder(folder, g_callLog.handle);
  }
  return g_callLog.refusal == LogRefusal::kNone ? &g_callLog.handle : nullptr;
}

// The day file `name` of the folder: kept open while a call's log is open (opened again when the day
// changes), else opened for this line alone; nullptr when it cannot or may not be opened.
std::FILE* DayFile(const LogFolderHandle& folder, const std::string& name, bool& closeAfterLine) {
  LogRefusal refusal = LogRefusal::kNone;
  closeAfterLine = g_callLog.depth == 0;
  if (closeAfterLine) return OpenDayFile(folder, name, refusal);
  if (g_callLog.file && g_callLog.dayFile == name) return g_callLog.file;
  CloseDayFile(g_callLog);
  g_callLog.file = OpenDayFile(folder, name, refusal);
  if (g_callLog.file) g_callLog.dayFile = name;
  return g_callLog.file;
}

void AppendLine(const LogFolderHandle& folder, const char* text) {
  const LocalTime now = ReadLocalTime();
  bool closeAfterLine = true;
  std::FILE* file = DayFile(folder, DayFileName(now.year, now.month, now.day), closeAfterLine);
  if (!file) return;  // the line is lost; logging never fails the call
  char stamp[32];
  const int stampLength = std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d:%03d] ", now.hour, now.minute,
                                        now.second, now.millisecond);
  if (stampLength > 0) AppendLineToFile(file, stamp, static_cast<std::size_t>(stampLength), text);
  if (closeAfterLine) std::fclose(file);
}

}  // namespace

LogRefusal ChooseLogFolder(std::string& folder) {
  folder.clear();
  std::string base = ReadSetting(kLogDirSetting);  // a setting, read at every call
  if (!base.empty() && !IsAbsolutePath(base)) return LogRefusal::kRelativeLogDir;
  if (base.empty()) base = DefaultLogBase(ExecutableFolderOfLoad());
  if (base.empty()) return LogRefusal::kNoFolder;
  if (base.back() != '/' && base.back() != PathSeparator()[0]) base += PathSeparator();
  folder = base + kLogFolderName + PathSeparator();
  return LogRefusal::kNone;
}

LogRefusal ExamineLog(std::string& folder) {
  LogRefusal refusal = ChooseLogFolder(folder);
  if (refusal != LogRefusal::kNone) return refusal;
  LogFolderHandle handle;
  refusal = OpenLogFolder(folder, handle);
  const LocalTime now = ReadLocalTime();
  if (refusal == LogRefusal::kNone) refusal = CheckDayFile(handle, DayFileName(now.year, now.month, now.day));
  if (refusal == LogRefusal::kNone) {
    if (std::FILE* probe = OpenDayFile(handle, kProbeFile, refusal)) {
      std::fclose(probe);
      RemoveLogFile(handle, kProbeFile);
    }
  }
  CloseLogFolder(handle);
  return refusal;
}

const char* LogRefusalText(LogRefusal refusal) {
  for (const RefusalText& entry : kRefusalTexts) {
    if (entry.refusal == refusal) return entry.text;
  }
  return "is refused";
}

CallLog::CallLog() { ++g_callLog.depth; }

CallLog::~CallLog() {
  if (--g_callLog.depth > 0) return;
  CloseDayFile(g_callLog);
  CloseLogFolder(g_callLog.handle);
  g_callLog.folder.clear();
  g_callLog.refusal = LogRefusal::kNone;
}

void WriteLogInFolder(const std::string& folder, const char* text) {
  LogFolderHandle own;
  try {
    const LogFolderHandle* handle = FolderForLine(folder, own);
    if (!LogPrunedSinceLoad()) {
      if (handle) PruneLogFolder(*handle);
      MarkLogPruned();  // a folder that cannot be used has nothing to prune; the pruning is not tried again
    }
    if (handle) AppendLine(*handle, text ? text : "");
  } catch (...) {
    // Logging never fails the caller, not even when memory runs out.
  }
  CloseLogFolder(own);
}

void WriteLog(const char* text) {
  try {
    std::string folder;
    if (ChooseLogFolder(folder) == LogRefusal::kNone) WriteLogInFolder(folder, text);
  } catch (...) {
  }
}
