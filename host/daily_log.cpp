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

using OpenCallLog = CallLog::State;

void CloseCallDayFile(OpenCallLog& log) {
  CloseDayFile(log.file);
  log.dayDate = 0;
}

// The log folder for a line, or nullptr when the settings give none: for a call's log (`call`), chosen at its
// first line (LUMORA_LOG_DIR is read once per call), else now into `own`.
const std::string* ChosenFolder(OpenCallLog* call, std::string& own) {
  if (!call) return ChooseLogFolder(own) == LogRefusal::kNone ? &own : nullptr;
  if (!call->chosen) {
    call->choice = ChooseLogFolder(call->chosenFolder);
    call->chosen = true;
  }
  return call->choice == LogRefusal::kNone ? &call->chosenFolder : nullptr;
}

// The folder for this line: opened once per call for a call's log (a refused one is not tried again in the
// call), else into `own` for this line alone; nullptr when it is refused.
const LogFolderHandle* FolderForLine(OpenCallLog* call, const std::string& folder, LogFolderHandle& own) {
  if (!call) return OpenLogFolder(folder, own) == LogRefusal::kNone ? &own : nullptr;
  if (call->folder.empty() || call->folder != folder) {
    CloseCallDayFile(*call);
    CloseLogFolder(call->handle);
    call->folder = folder;
    call->refusal = OpenLogFolder(folder, call->handle);
  }
  return call->refusal == LogRefusal::kNone ? &call->handle : nullptr;
}

// The day file of `now`'s date in the folder: kept open for a call's log (opened again when the day changes),
// else opened into `own` for these lines alone; nullptr when it cannot or may not be opened.
const DayFileHandle* DayFile(OpenCallLog* call, const LogFolderHandle& folder, const LocalTime& now,
                             DayFileHandle& own) {
  LogRefusal refusal = LogRefusal::kNone;
  if (!call) {
    return OpenDayFile(folder, DayFileName(now.year, now.month, now.day), own, refusal) ? &own : nullptr;
  }
  const int date = (now.year * 100 + now.month) * 100 + now.day;
  if (call->file.open && call->dayDate == date) return &call->file;
  CloseCallDayFile(*call);
  if (!OpenDayFile(folder, DayFileName(now.year, now.month, now.day), call->file, refusal)) return nullptr;
  call->dayDate = date;
  return &call->file;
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
void AppendLines(OpenCallLog* call, const LogFolderHandle& folder, const char* const* texts, std::size_t count) {
  const LocalTime now = ReadLocalTime();
  DayFileHandle own;
  const DayFileHandle* file = DayFile(call, folder, now, own);
  if (!file) return;  // the lines are lost; logging never fails the call
  char stamp[32];
  const std::size_t stampLength = FormatStamp(now, stamp);
  LogLine lines[kMostLinesPerWrite];
  for (std::size_t i = 0; i < count; ++i) lines[i] = {stamp, stampLength, texts[i] ? texts[i] : ""};
  if (stampLength > 0) AppendLinesToFile(*file, lines, count);
  CloseDayFile(own);
}

// WriteLogInFolder for one or two lines.
void WriteLinesInFolder(OpenCallLog* call, const std::string& folder, const char* const* texts, std::size_t count) {
  LogFolderHandle own;
  try {
    const LogFolderHandle* handle = FolderForLine(call, folder, own);
    if (!LogPrunedSinceLoad()) {
      if (handle) PruneLogFolder(*handle);
      MarkLogPruned();  // a folder that cannot be used has nothing to prune; the pruning is not tried again
    }
    if (handle) AppendLines(call, *handle, texts, count);
  } catch (...) {
    // Logging never fails the caller, not even when memory runs out.
  }
  CloseLogFolder(own);
}

void WriteLines(OpenCallLog* call, const char* const* texts, std::size_t count) {
  try {
    std::string own;
    if (const std::string* folder = ChosenFolder(call, own)) WriteLinesInFolder(call, *folder, texts, count);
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

CallLog::~CallLog() {
  CloseCallDayFile(state_);
  CloseLogFolder(state_.handle);
}

void CallLog::Write(const char* text) { WriteLines(&state_, &text, 1); }

void CallLog::Write(const char* first, const char* second) {
  const char* const texts[] = {first, second};
  WriteLines(&state_, texts, 2);
}

void CallLog::WriteInFolder(const std::string& folder, const char* text) {
  WriteLinesInFolder(&state_, folder, &text, 1);
}

void WriteLogInFolder(const std::string& folder, const char* text) { WriteLinesInFolder(nullptr, folder, &text, 1); }

void WriteLog(const char* text) { WriteLines(nullptr, &text, 1); }

void WriteLog(const char* first, const char* second) {
  const char* const texts[] = {first, second};
  WriteLines(nullptr, texts, 2);
}
