// entry_call.h: what every exported entry point does around the pipeline (exports.cpp): the call's context
// with the host's code page, the refusal of a nested call, the result handed to the host's buffer by the entry's
// own rule, the code recorded, and no exception out.
#pragma once

#include <cstddef>
#include <string>

#include "host/codepage.h"
#include "module/call_context.h"

// One call as an entry point makes it.
class EntryCall {
 public:
  // Runs the pipeline on the host's arguments: `resultJson` receives the result in the host's code page;
  // answers the result code. May throw (std::bad_alloc among others).
  virtual std::string Run(CallContext& context, std::string& resultJson) = 0;
  // Writes the result text (`length` bytes and a NUL at `text`) into the host's buffer by the entry's rule
  // and answers the final code ("-6" when it does not fit). May throw.
  virtual const char* Deliver(const CallContext& context, const char* code, const char* text,
                              std::size_t length) = 0;

 protected:
  ~EntryCall() = default;
};

// Runs `call` for a host whose texts are in `page`, in a context of its own, side by side with calls on other
// threads, and answers the constant text of its final code. A call nested in one in progress on the same
// thread, an exception and exhausted memory each give their "-6" result.
const char* RunCall(HostCodePage page, EntryCall& call);

// The "-6" result for a result buffer too small, in the call's host code page.
std::string ResultBufferTooSmallResult(const CallContext& context);
