// daily_log.h: the daily log beside the host's executable.
#pragma once

#include <string>

// Appends "[hh:mm:ss:mmm] text" to today's file in "dlllog(Lumora)" beside the host's
// executable, or in the folder LUMORA_LOG_DIR names when it is set; prunes the folder on the first call after the module loads. Never fails.
void WriteLog(const char* text);

// The log folder WriteLog writes into, ending with the path separator.
std::string LogFolder();

// The log of one call, from its construction to its end: the log folder is made at the call's first line
// only, and the day file stays open between its lines (each line still reaches the file, with one write,
// before WriteLog returns). Scopes may nest; the outermost one closes the file.
class CallLog {
 public:
  CallLog();
  ~CallLog();
  CallLog(const CallLog&) = delete;
  CallLog& operator=(const CallLog&) = delete;
};

// WriteLog into a given log folder (ending with the path separator).
void WriteLogInFolder(const std::string& folder, const char* text);

// Keeps only the eight day files of the last eight days among the folder's *.txt files.
void PruneLogFolder(const std::string& folder);

// Whether the first pruning since the module was loaded has finished, and marking it so
// (log_pruning.cpp, a file of its own: test programs link their own form to simulate a fresh load).
bool LogPrunedSinceLoad();
void MarkLogPruned();
