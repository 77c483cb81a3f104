// daily_log.h: the daily log beside the host's executable.
#pragma once

#include <string>

#include "host/platform.h"

// Appends "[hh:mm:ss:mmm] text" to today's file in "dlllog(Lumora)" beside the host's executable (an installed
// program's on POSIX: in the user's state folder), or in the folder LUMORA_LOG_DIR names when it is set; prunes
// the folder on the first call after the module loads. A folder or day file that is refused (LogRefusal) gets
// no line. Never fails.
void WriteLog(const char* text);

// Two lines, `first` then `second`, stamped with one reading of the clock and handed to the file system with one
// write (a marker and the text it announces: nothing happens between them that could keep the second from the
// file). Never fails.
void WriteLog(const char* first, const char* second);

// The log folder WriteLog writes into, ending with the path separator, or why there is none: a relative
// LUMORA_LOG_DIR is refused (then `folder` is "").
LogRefusal ChooseLogFolder(std::string& folder);

// For lumora-host --check: the log folder, and why a line written now would be lost (LogRefusal::kNone: it
// would be kept). Opens the folder as WriteLog does (making it when missing), checks today's day file and
// makes and deletes a probe file, without writing a line.
LogRefusal ExamineLog(std::string& folder);

// What a refusal means, in English, for lumora-host --check: said of the log folder (of the value of
// LUMORA_LOG_DIR for LogRefusal::kRelativeLogDir).
const char* LogRefusalText(LogRefusal refusal);

// The log of one call, owned by the call and written through by each of its steps, from its construction to
// its end: LUMORA_LOG_DIR is read and the log folder made and opened at the call's first line only, and it and
// the day file stay open between its lines (each line still reaches the file, with one write, before Write
// returns). Calls on several threads each have their own; their lines may interleave, each line whole. The day
// file follows the date of each line (a call across midnight writes to its own day). Never fails.
class CallLog {
 public:
  CallLog() = default;
  ~CallLog();
  CallLog(const CallLog&) = delete;
  CallLog& operator=(const CallLog&) = delete;

  // One line, as WriteLog writes it.
  void Write(const char* text);
  // Two lines with one stamp and one write, as WriteLog writes them.
  void Write(const char* first, const char* second);
  // One line into a given log folder (ending with the path separator).
  void WriteInFolder(const std::string& folder, const char* text);

  // What the log keeps between the call's lines.
  struct State {
    bool chosen = false;  // whether `chosenFolder` and `choice` hold this call's choice
    LogRefusal choice = LogRefusal::kNone;
    std::string chosenFolder;
    std::string folder;   // the folder opened (or refused) during this call ("" before its first line)
    LogRefusal refusal = LogRefusal::kNone;  // the folder's
    LogFolderHandle handle;
    int dayDate = 0;      // the date (yyyymmdd) of the day file that `file` holds open
    DayFileHandle file;
  };

 private:
  State state_;
};

// WriteLog into a given log folder (ending with the path separator), outside any call.
void WriteLogInFolder(const std::string& folder, const char* text);

// Whether the first pruning since the module was loaded has finished, and marking it so
// (log_pruning.cpp, a file of its own: test programs link their own form to simulate a fresh load).
bool LogPrunedSinceLoad();
void MarkLogPruned();
