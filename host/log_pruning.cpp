// log_pruning.cpp: whether the log folder was pruned since the module was loaded (read by calls on any thread).
#include "host/daily_log.h"

#include <atomic>

namespace {

std::atomic<bool> g_logPruned{false};

}  // namespace

bool LogPrunedSinceLoad() { return g_logPruned.load(std::memory_order_acquire); }

void MarkLogPruned() { g_logPruned.store(true, std::memory_order_release); }
