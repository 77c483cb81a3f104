// daily_log.cpp: the daily log: folder beside the host's executable (or in LUMORA_LOG_DIR), the user's private
// folder for a refused one, day files, line format, the once-per-load pruning that keeps the day files of the
// last eight days, the folder and day file kept open between calls and checked at each call's first line, the
// call's log, and the reasons a log is refused.
#include "host/daily_log.h"

#include <cstdio>
#include <memory>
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
    {LogRefusal::kRelativeLogDir, "is a relative path: not used (give an absolute path)"},
    {LogRefusal::kNoFolder, "cannot be told (the executable's folder, or an installed program's user's home, is unknown)"},
    {LogRefusal::kCannotMake, "is missing and cannot be made"},
    {LogRefusal::kLink, "is a link (a symbolic link, or on Windows a junction): not used"},
    {LogRefusal::kNotAFolder, "is no folder"},
    {LogRefusal::kOtherOwner, "belongs to another user: not used (the log holds patient data)"},
    {LogRefusal::kCannotOpen, "cannot be opened or made private"},
    {LogRefusal::kUnsafeParent,
     "lies in a folder that another user may change (writable by others and not sticky, another user's, or a "
     "symbolic link): not used, neither pruned nor made private"},
    {LogRefusal::kDayFileNotRegular, "holds a day file of today that is not a regular file: not written"},
    {LogRefusal::kDayFileOtherOwner, "holds a day file of today of another user: not written"},
    {LogRefusal::kDayFileLinked, "holds a day file of today with a second name (a hard link): not written"},
    {LogRefusal::kDayFileCannotOpen, "cannot be written"},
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

int DateNumber(const LocalTime& now) { return (now.year * 100 + now.month) * 100 + now.day; }

// A day file shared by the lines being written into it: it is closed when the last of them is done, so that a
// call may open the log again while another call's line is still being written.
struct SharedDayFile {
  DayFileHandle file;
  int date = 0;  // yyyymmdd
  SharedDayFile() = default;
  SharedDayFile(const SharedDayFile&) = delete;
  SharedDayFile& operator=(const SharedDayFile&) = delete;
  ~SharedDayFile() { CloseDayFile(file); }
};

// Where lines go: an open log folder and its open day file.
struct LogPlace {
  LogFolderHandle folder;
  std::string dayName;
  std::shared_ptr<SharedDayFile> day;
  bool fellBack = false;  // the private folder, because the chosen one was refused
  LogPlace() = default;
  LogPlace(const LogPlace&) = delete;
  LogPlace& operator=(const LogPlace&) = delete;
  ~LogPlace() { CloseLogFolder(folder); }
};

void ClosePlace(LogPlace& place) {
  place.day.reset();
  CloseLogFolder(place.folder);
  place.dayName.clear();
  place.fellBack = false;
}

// What the log keeps between calls, under LockKeptLog: the place the last lines went, for the folder that
// call's settings chose, in the process that opened it.
struct KeptLog {
  std::string chosen;  // the folder the settings chose ("" when they chose none)
  unsigned forks = 0;
  LogPlace place;
};

// Behind a pointer, so that it is plain data when the module's static objects are gone at unload.
KeptLog* g_kept = nullptr;

void DropKeptLog() {
  delete g_kept;  // closes its day file once no line is being written into it
  g_kept = nullptr;
}

// Holds the kept log's lock for its lifetime.
class KeptLogLock {
 public:
  KeptLogLock() { LockKeptLog(); }
  ~KeptLogLock() { UnlockKeptLog(); }
  KeptLogLock(const KeptLogLock&) = delete;
  KeptLogLock& operator=(const KeptLogLock&) = delete;
};

// Opens the folder at `path` and its day file of `now` into `place`; the first folder opened after the load is
// pruned first (under the kept log's lock: once, even when the first calls overlap).
LogRefusal OpenPlace(const std::string& path, const LocalTime& now, LogPlace& place) {
  ClosePlace(place);
  LogRefusal refusal = OpenLogFolder(path, place.folder);
  if (refusal != LogRefusal::kNone) return refusal;
  if (!LogPrunedSinceLoad()) {
    PruneLogFolder(place.folder);
    MarkLogPruned();
  }
  auto day = std::make_shared<SharedDayFile>();
  place.dayName = DayFileName(now.year, now.month, now.day);
  if (!OpenDayFile(place.folder, place.dayName, day->file, refusal)) {
    ClosePlace(place);
    return refusal;
  }
  day->date = DateNumber(now);
  place.day = std::move(day);
  return LogRefusal::kNone;
}

// Opens the place for lines of `now`: the chosen folder, else (refused) the user's private one.
bool OpenChosenPlace(const std::string& chosen, LogRefusal choice, const LocalTime& now, LogPlace& place) {
  if (choice == LogRefusal::kNone && OpenPlace(chosen, now, place) == LogRefusal::kNone) return true;
  const std::string own = PrivateLogFolder();
  if (own.empty() || (choice == LogRefusal::kNone && own == chosen)) return false;  // tried already
  if (OpenPlace(own, now, place) != LogRefusal::kNone) {
    MarkLogPruned();  // a folder that cannot be used has nothing to prune; the pruning is not tried again
    return false;
  }
  place.fellBack = true;
  return true;
}

// Whether the kept place is still what was opened: the folder at its path, the day file at its name.
bool PlaceStillInPlace(const LogPlace& place) {
  return place.day && LogFolderStillInPlace(place.folder) &&
         DayFileStillInPlace(place.folder, place.dayName, place.day->file);
}

// The day file for a line of `now` of a call that chose `chosen` (or was refused a choice): the kept one, checked
// at the call's first line (`checked`) and opened again when it is no longer what was opened, the call chose
// another folder, the process forked, the place is the private one (the chosen folder is tried again at each
// call), or the day changed; for a later line of a call whose day is earlier than the kept file's (a call that
// read the clock before midnight, while another call opened the new day's file), a file of that day opened for
// the line alone (a call's first line of an earlier day, after the clock was set back, opens the kept file
// again). nullptr when no file may be written.
std::shared_ptr<SharedDayFile> DayFileFor(const std::string& chosen, LogRefusal choice, bool& checked,
                                          const LocalTime& now) {
  const KeptLogLock lock;
  const bool firstLine = !checked;
  if (g_kept) {
    const bool stale = g_kept->forks != ForksSinceLoad() || g_kept->chosen != chosen ||
                       (firstLine && (g_kept->place.fellBack || !PlaceStillInPlace(g_kept->place)));
    if (stale) DropKeptLog();
  }
  checked = true;
  const int date = DateNumber(now);
  if (g_kept && g_kept->place.day->date == date) return g_kept->place.day;
  if (g_kept && date < g_kept->place.day->date && !firstLine) {
    LogPlace own;
    return OpenChosenPlace(chosen, choice, now, own) ? own.day : nullptr;
  }
  DropKeptLog();
  std::unique_ptr<KeptLog> kept(new KeptLog);
  if (!OpenChosenPlace(chosen, choice, now, kept->place)) return nullptr;
  kept->chosen = chosen;
  kept->forks = ForksSinceLoad();
  g_kept = kept.release();
  return g_kept->place.day;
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

// The lines of one write, all with the same time stamp.
void AppendStampedLines(const SharedDayFile& day, const LocalTime& now, const char* const* texts, std::size_t count) {
  char stamp[32];
  const std::size_t stampLength = FormatStamp(now, stamp);
  if (stampLength == 0) return;
  LogLine lines[kMostLinesPerWrite];
  for (std::size_t i = 0; i < count; ++i) lines[i] = {stamp, stampLength, texts[i] ? texts[i] : ""};
  AppendLinesToFile(day.file, lines, count);
}

// Probes the folder at `path` as a call's first line would use it, without writing a line.
LogRefusal ProbeLogFolder(const std::string& path) {
  LogFolderHandle handle;
  LogRefusal refusal = OpenLogFolder(path, handle);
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

}  // namespace

CallLog::CallLog(const std::string& folder) : chosen_(true), folder_(folder) {}

void CallLog::WriteLines(const char* const* texts, std::size_t count) {
  try {
    if (!chosen_) {
      choice_ = ChooseLogFolder(folder_);  // a setting, read once per call
      chosen_ = true;
    }
    const LocalTime now = ReadLocalTime();
    const std::shared_ptr<SharedDayFile> day = DayFileFor(folder_, choice_, checked_, now);
    if (day) AppendStampedLines(*day, now, texts, count);  // outside the lock: each write is whole by itself
  } catch (...) {
    // Logging never fails the caller, not even when memory runs out; the lines are lost.
  }
}

void CallLog::Write(const char* text) { WriteLines(&text, 1); }

void CallLog::Write(const char* first, const char* second) {
  const char* const texts[] = {first, second};
  WriteLines(texts, 2);
}

void WriteLog(const char* text) { CallLog().Write(text); }

void WriteLog(const char* first, const char* second) { CallLog().Write(first, second); }

void WriteLogInFolder(const std::string& folder, const char* text) {
  try {
    CallLog(folder).Write(text);
  } catch (...) {
  }
}

void CloseKeptLog() {
  const KeptLogLock lock;
  DropKeptLog();
}

std::string PrivateLogFolder() {
  const std::string base = PrivateLogBase();
  return base.empty() ? base : base + kLogFolderName + PathSeparator();
}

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

LogExamination ExamineLog() {
  LogExamination found;
  found.refusal = ChooseLogFolder(found.folder);
  if (found.refusal == LogRefusal::kNone) found.refusal = ProbeLogFolder(found.folder);
  if (found.refusal == LogRefusal::kNone) return found;
  const std::string own = PrivateLogFolder();
  if (own == found.folder) return found;
  found.privateFolder = own;
  found.privateRefusal = own.empty() ? LogRefusal::kNoFolder : ProbeLogFolder(own);
  return found;
}

const char* LogRefusalText(LogRefusal refusal) {
  for (const RefusalText& entry : kRefusalTexts) {
    if (entry.refusal == refusal) return entry.text;
  }
  return "is refused";
}

