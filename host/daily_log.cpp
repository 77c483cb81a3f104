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

// What a call's log keeps between its lines: the folder chosen by the settings at its first line, the folder
// opened for it and the open day file.
struct OpenCallLog {
  int depth = 0;          // open CallLog scopes (a refused nested call opens one inside the call's)
  bool chosen = false;    // whether `chosenFolder` and `choice` hold this call's choice
  LogRefusal choice = LogRefusal::kNone;
  std::string chosenFolder;
  std::string folder;     // the folder opened (or refused) during this call ("" before its first line)
  LogRefusal refusal = LogRefusal::kNone;  // the folder's
  LogFolderHandle handle;
  int dayDate = 0;        // the date (yyyymmdd) of the day file that `file` holds open
  DayFileHandle file;
};

OpenCallLog g_callLog;  // calls are serialised by the exports' call lock

void CloseCallDayFile(OpenCallLog& log) {
  CloseDayFile(log.file);
  log.dayDate = 0;
}

// The log folder for a line, or nullptr when the settings give none: while a call's log is open, chosen at its
// first line (LUMORA_LOG_DIR is read once per call), else now into `own`.
const std::string* ChosenFolder(std::string& own) {
  if (g_callLog.depth == 0) return ChooseLogFolder(own) == LogRefusal::kNone ? &own : nullptr;
  if (!g_callLog.chosen) {
    g_callLog.choice = ChooseLogFolder(g_callLog.chosenFolder);
    g_callLog.chosen = true;
  }
  return g_callLog.choice == LogRefusal::kNone ? &g_callLog.chosenFolder : nullptr;
}

// The folder for this line: opened once per call while a call's log is open (a refused one is not tried again
// in the call), else into `own` for this line alone; nullptr when it is refused.
const LogFolderHandle* FolderForLine(const std::string& folder, LogFolderHandle& own) {
  if (g_callLog.depth == 0) return OpenLogFolder(folder, own) == LogRefusal::kNone ? &own : nullptr;
  if (g_callLog.folder.empty() || g_callLog.folder != folder) {
    CloseCallDayFile(g_callLog);
    g_callLog.folder = folder;
    g_callLog.refusal = OpenLogFolder(folder, g_callLog.handle);
  }
  return g_callLog.refusal == LogRefusal::kNone ? &g_callLog.handle : nullptr;
}

// The day file of `now`'s date in the folder: kept open while a call's log is open (opened again when the day
// changes), else opened into `own` for these lines alone; nullptr when it cannot or may not be opened.
const DayFileHandle* DayFile(const LogFolderHandle& folder, const LocalTime& now, DayFileHandle& own) {
  LogRefusal refusal = LogRefusal::kNone;
  if (g_callLog.depth == 0) {
    return OpenDayFile(folder, DayFileName(now.year, now.month, now.day), own, refusal) ? &own : nullptr;
  }
  const int date = (now.year * 100 + now.month) * 100 + now.day;
  if (g_callLog.file.open && g_callLog.dayDate == date) return &g_callLog.file;
  CloseCallDayFile(g_callLog);
  if (!OpenDayFile(folder, DayFileName(now.year, now.month, now.day), g_callLog.file, refusal)) return nullptr;
  g_callLog.dayDate = date;
  return &g_callLog.file;
}

// Puts `value` (0 up to 10^digits - 1) as `digits` decimal digits.
char* PutDigits(char* at, int value, int digits) {
  for (int i = digits - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
  return at + digits;
}

// The line's time stamp "[hh:mm:ss:mmm] " into `stamp` (32 bytes); answers its length, 0 when it cannot be made.
std::size_t FormatStamp(const LocalTime& now, char* stamp) {
  const bool inRange = now.hour >= 0 && now.hour < 100 && now.minute >= 0 && now.minute < 100 &&
                       now.second >= 0 && now.second < 100 && now.millisecond >= 0 && now.millisecond < 1000;
  if (!inRange) {  // what the format gives for a clock out of its ranges
    const int length = std::snprintf(stamp, 32, "[%02d:%02d:%02d:%03d] ", now.hour, now.minute, now.second,
                                     now.millisecond);
    return length > 0 && length < 32 ? static_cast<std::size_t>(length) : 0;
  }
  char* at = stamp;
  *at++ = '[';
  at = PutDigits(at, now.hour, 2);
  *at++ = ':';
  at = PutDigits(at, now.minute, 2);
  *at++ = ':';
  at = PutDigits(at, now.second, 2);
  *at++ = ':';
  at = PutDigits(at, now.millisecond, 3);
  *at++ = ']';
  *at++ = ' ';
  return static_cast<std::size_t>(at - stamp);
}

// Appends the lines, stamped with one reading of the clock, with one write.
void AppendLines(const LogFolderHandle& folder, const char* const* texts, std::size_t count) {
  const LocalTime now = ReadLocalTime();
  DayFileHandle own;
  const DayFileHandle* file = DayFile(folder, now, own);
  if (!file) return;  // the lines are lost; logging never fails the call
  char stamp[32];
  const std::size_t stampLength = FormatStamp(now, stamp);
  LogLine lines[kMostLinesPerWrite];
  for (std::size_t i = 0; i < count; ++i) lines[i] = {stamp, stampLength, texts[i] ? texts[i] : ""};
  if (stampLength > 0) AppendLinesToFile(*file, lines, count);
  CloseDayFile(own);
}

// WriteLogInFolder for one or two lines.
void WriteLinesInFolder(const std::string& folder, const char* const* texts, std::size_t count) {
  LogFolderHandle own;
  try {
    const LogFolderHandle* handle = FolderForLine(folder, own);
    if (!LogPrunedSinceLoad()) {
      if (handle) PruneLogFolder(*handle);
      MarkLogPruned();  // a folder that cannot be used has nothing to prune; the pruning is not tried again
    }
    if (handle) AppendLines(*handle, texts, count);
  } catch (...) {
    // Logging never fails the caller, not even when memory runs out.
  }
  CloseLogFolder(own);
}

void WriteLines(const char* const* texts, std::size_t count) {
  try {
    std::string own;
    if (const std::string* folder = ChosenFolder(own)) WriteLinesInFolder(*folder, texts, count);
  } catch (...) {
  }
}

}  // namespace

LogRefusal ChooseLogFolder(std::string& folder) {
  folder.clear();
  std::string base = ReadSetting(kLogDirSetting);  // a setting, read once per call (at every line outside calls)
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
    DayFileHandle probe;
    if (OpenDayFile(handle, kProbeFile, probe, refusal)) {
      CloseDayFile(probe);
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
  CloseCallDayFile(g_callLog);
  CloseLogFolder(g_callLog.handle);
  g_callLog.folder.clear();
  g_callLog.refusal = LogRefusal::kNone;
  g_callLog.chosen = false;
  g_callLog.chosenFolder.clear();
}

void WriteLogInFolder(const std::string& folder, const char* text) { WriteLinesInFolder(folder, &text, 1); }

void WriteLog(const char* text) { WriteLines(&text, 1); }

void WriteLog(const char* first, const char* second) {
  const char* const texts[] = {first, second};
  WriteLines(texts, 2);
}
