// daily_log.h: the daily log beside the host's executable, its private fallback, and the log of one call.
#pragma once

#include <string>

#include "host/platform.h"

// The log of one call, created by the call and handed down its pipeline. Its lines go to today's file in
// "dlllog(Lumora)" beside the host's executable (an installed program's on POSIX: in the user's state folder), or
// in the folder LUMORA_LOG_DIR names when it is set, read at the call's first line; a folder or day file that
// is refused (LogRefusal) hands the lines to the same folder name in the user's private folder
// (PrivateLogBase) instead. Each line is "[hh:mm:ss:mmm] text" and reaches the file, with one write, before
// Write returns. The folder and the day file stay open between calls (until CloseKeptLog); before each call's
// first line they are checked to be still what was opened, and opened again when the day changed, after a fork,
// or when either was removed, renamed, replaced or swapped for a link. The folder in use is pruned once per
// load. Calls may log at the same time from several threads. Never fails.
class CallLog {
 public:
  CallLog() = default;
  // A call whose lines go to the given log folder (ending with the path separator) instead of the settings'.
  explicit CallLog(const std::string& folder);
  CallLog(const CallLog&) = delete;
  CallLog& operator=(const CallLog&) = delete;

  void Write(const char* text);
  // Two lines, `first` then `second`, stamped with one reading of the clock and handed to the file system with
  // one write (a marker and the text it announces: nothing can come between them in the file).
  void Write(const char* first, const char* second);

 private:
  void WriteLines(const char* const* texts, std::size_t count);

  bool chosen_ = false;   // whether folder_ and choice_ hold this call's choice
  LogRefusal choice_ = LogRefusal::kNone;
  std::string folder_;
  bool checked_ = false;  // whether the kept folder and day file were checked for this call
};

// One line, or two with one stamp, as a call of their own (tools and tests).
void WriteLog(const char* text);
void WriteLog(const char* first, const char* second);

// WriteLog into a given log folder (ending with the path separator).
void WriteLogInFolder(const std::string& folder, const char* text);

// Closes the folder and day file kept between calls (at unload).
void CloseKeptLog();

// The log folder a call's lines go to, ending with the path separator, or why there is none: a relative
// LUMORA_LOG_DIR is refused (then `folder` is "").
LogRefusal ChooseLogFolder(std::string& folder);

// The user's private log folder that takes the lines of a refused log ("" when it cannot be told).
std::string PrivateLogFolder();

// For lumora-host --check: the log folder the settings choose and why its lines would not be kept there
// (LogRefusal::kNone: they would), and, when refused, the private folder that takes them and its own refusal.
// Opens the folders as a call does (making them when missing), checks today's day file and makes and deletes a
// probe file, without writing a line.
struct LogExamination {
  std::string folder;
  LogRefusal refusal = LogRefusal::kNone;
  std::string privateFolder;  // "" when the folder is used, or is the private folder itself
  LogRefusal privateRefusal = LogRefusal::kNone;
};
LogExamination ExamineLog();

// What a refusal means, in English, for lumora-host --check: said of the log folder (of the value of
// LUMORA_LOG_DIR for LogRefusal::kRelativeLogDir).
const char* LogRefusalText(LogRefusal refusal);

// Whether the first pruning since the module was loaded has finished, and marking it so
// (log_pruning.cpp, a file of its own: test programs link their own form to simulate a fresh load).
bool LogPrunedSinceLoad();
void MarkLogPruned();
