// log_pruning.cpp: whether the log folder was pruned since the module was loaded.
#include "host/daily_log.h"

namespace {

bool g_logPruned = false;

}  // namespace

bool LogPrunedSinceLoad() { return g_logPruned; }

void MarkLogPruned() { g_logPruned = true; }
