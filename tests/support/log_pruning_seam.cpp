// log_pruning_seam.cpp: the log's pruning flag for test programs (in place of host/log_pruning.cpp, which
// the linker then leaves out), with a way to clear it.
#include "tests/support/log_pruning_seam.h"

#include "host/daily_log.h"

#include <atomic>

namespace {

std::atomic<bool> g_logPruned{false};  // read by calls on any thread

}  // namespace

bool LogPrunedSinceLoad() { return g_logPruned; }

void MarkLogPruned() { g_logPruned = true; }

void ResetLogPruningForTest() { g_logPruned = false; }
