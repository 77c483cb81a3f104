// exports.cpp: the exported entry points on narrow texts (the wide one: exports_win.cpp) and the call they
// share: make the call's context with the host's code page, refuse a nested call, run the transaction, hand the
// result JSON to the host's buffer and record the result code.
#include "lumora.h"

#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "envelope/gateway_contract.h"
#include "host/codepage.h"
#include "host/limits.h"
#include "module/buffers.h"
#include "module/call_context.h"
#include "module/call_sync.h"
#include "module/entry_call.h"
#include "module/transaction.h"
#include "transport/ca_store.h"

namespace {

constexpr const char* kOutOfMemory = "内存不足";
constexpr const char* kInternalFault = "模块内部错误";
constexpr const char* kResultBufferTooSmall = "结果缓冲区过小";
constexpr const char* kCallInProgress = "上一笔交易尚未结束";
// The most LumoraTrans writes into the host's buffer, its NUL included: the size of the module's
// text blocks, since the host is not told the size of the buffer it must provide.
constexpr std::size_t kResultLimit = kTextBlockSize;

// The texts LumoraTrans returns: one constant per result code, valid while the module is loaded,
// so that a pointer handed to one caller keeps its call's code whatever other calls follow.
constexpr const char* kResultCodeTexts[] = {kCodeSuccess, kCodeBadRequest, kCodeBadScan, kCodeTransport,
                                            kCodeBadAnswer, kCodeRefused, kCodeModule};

std::string ModuleFailureResult(const CallContext& context, const char* fixedText) {
  return WriteForHost(MakeFailureResult(-6, context.page.Fixed(fixedText)));
}

// Makes the out-of-memory result ready in the call's context ahead of the call: it must be at hand when nothing
// more can be allocated. The text last written, for one code page, is shared: a call of that code page copies it.
void PrepareOutOfMemoryResult(CallContext& context) {
  try {
    const std::string page = context.page.Name();
    {
      ModuleBuffersLock lock;
      if (page == g_szOutOfMemoryPage) {
        std::memcpy(context.outOfMemoryResult, g_szOutOfMemoryResult, kOutOfMemoryResultSize);
        return;
      }
    }
    const std::string text = ModuleFailureResult(context, kOutOfMemory);
    if (text.size() >= kOutOfMemoryResultSize) return;
    std::memcpy(context.outOfMemoryResult, text.c_str(), text.size() + 1);
    if (page.size() >= sizeof g_szOutOfMemoryPage) return;
    ModuleBuffersLock lock;
    std::memcpy(g_szOutOfMemoryResult, text.c_str(), text.size() + 1);
    std::memcpy(g_szOutOfMemoryPage, page.c_str(), page.size() + 1);
  } catch (...) {
  }
}

// The constant text of a result code (every code the module raises is in the table).
const char* ConstantCodeText(const char* code) {
  for (const char* text : kResultCodeTexts) {
    if (std::strcmp(text, code) == 0) return text;
  }
  return kCodeModule;
}

// Records the call's code in g_szResultCode (which holds the latest code to end) and answers its constant text.
const char* RecordResultCode(const char* code) {
  ModuleBuffersLock lock;
  std::memset(g_szResultCode, 0, kResultCodeSize);
  std::strncpy(g_szResultCode, code, kResultCodeSize - 1);
  return ConstantCodeText(code);
}

// The entry points' own calls: the pipeline on narrow texts, the result written into a buffer of
// `resultSize` bytes (kResultLimit for LumoraTrans, which is not told its size).
class NarrowCall final : public EntryCall {
 public:
  NarrowCall(const char* url, const char* request, char* result, std::size_t resultSize, bool sizeGiven)
      : url_(url), request_(request), result_(result), resultSize_(resultSize), sizeGiven_(sizeGiven) {}

  std::string Run(CallContext& context, std::string& resultJson) override {
    return RunTransaction(context, url_, request_, resultJson);
  }

  const char* Deliver(const CallContext& context, const char* code, const char* text, std::size_t length) override {
    if (!result_) return code;
    if (sizeGiven_ && resultSize_ > 0) result_[0] = '\0';  // an empty text at least, should what follows fail
    if (length < resultSize_) {
      std::memcpy(result_, text, length + 1);
      return code;
    }
    // LumoraTrans: a result past the limit would run over any buffer a host may have sized by it.
    const std::string failure =
        sizeGiven_ ? ResultBufferTooSmallResult(context) : ModuleFailureResult(context, kTextTooLong);
    if (failure.size() < resultSize_) std::memcpy(result_, failure.c_str(), failure.size() + 1);
    else if (resultSize_ > 0) result_[0] = '\0';
    return kCodeModule;
  }

 private:
  const char* const url_;
  const char* const request_;
  char* const result_;
  const std::size_t resultSize_;
  const bool sizeGiven_;
};

}  // namespace

std::string ResultBufferTooSmallResult(const CallContext& context) {
  return ModuleFailureResult(context, kResultBufferTooSmall);
}

const char* RunCall(HostCodePage page, EntryCall& call) {
  SetUpTransportOnce();
  const ThreadCall thread;
  CallContext context(page);
  PrepareOutOfMemoryResult(context);
  try {
    if (thread.nested()) {
      // Called again from the host's own messages while a call on this thread waits for its scan: refused,
      // so that the call in progress keeps its scan window.
      const std::string busy = ModuleFailureResult(context, kCallInProgress);
      return RecordResultCode(call.Deliver(context, kCodeModule, busy.c_str(), busy.size()));
    }
    std::string resultJson;
    const std::string raised = call.Run(context, resultJson);
    return RecordResultCode(call.Deliver(context, raised.c_str(), resultJson.c_str(), resultJson.size()));
  } catch (const std::bad_alloc&) {
  } catch (...) {
    try {
      const std::string fault = ModuleFailureResult(context, kInternalFault);
      return RecordResultCode(call.Deliver(context, kCodeModule, fault.c_str(), fault.size()));
    } catch (...) {
    }
  }
  try {
    call.Deliver(context, kCodeModule, context.outOfMemoryResult, std::strlen(context.outOfMemoryResult));
  } catch (...) {
  }
  return RecordResultCode(kCodeModule);
}

extern "C" LUMORA_API const char* LUMORA_CALL LumoraTrans(const char* url, const char* request, char* result) {
  NarrowCall call(url, request, result, kResultLimit, false);
  return RunCall(HostCodePage::kAnsi, call);
}

extern "C" LUMORA_API const char* LUMORA_CALL LumoraTransEx(const char* url, const char* request, char* result,
                                                            size_t resultSize) {
  NarrowCall call(url, request, result, resultSize, true);
  return RunCall(HostCodePage::kAnsi, call);
}

extern "C" LUMORA_API const char* LUMORA_CALL LumoraTransUtf8(const char* url, const char* requestUtf8, char* result,
                                                              size_t resultSize) {
  NarrowCall call(url, requestUtf8, result, resultSize, true);
  return RunCall(HostCodePage::kUtf8, call);
}
