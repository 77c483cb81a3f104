// call_context.h: what one call owns from its entry to its end, made by the entry and handed down the pipeline.
#pragma once

#include <cstddef>

#include "host/codepage.h"
#include "host/daily_log.h"
#include "module/buffers.h"

// One call's own state: the host's code page and the system's as the call read them, its log, and the
// out-of-memory result made ready for it. Nothing of a call is kept per thread or per process, so that calls on
// several threads run side by side; only the module-wide buffers are shared, each written under a short lock.
struct CallContext {
  explicit CallContext(HostCodePage host) : page(host) {}
  CallContext(const CallContext&) = delete;
  CallContext& operator=(const CallContext&) = delete;

  CallCodePage page;
  CallLog log;
  // The result for memory exhaustion in the call's code page, made while memory is there (ASCII until then),
  // so that it can be written without allocating.
  char outOfMemoryResult[kOutOfMemoryResultSize] = "{\"code\":-6,\"codeMessage\":\"out of memory\"}";
};
