// exports.cpp: the exported entry points: serialise the call, run the transaction, hand the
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
#include "module/call_lock.h"
#include "module/transaction.h"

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

std::string ModuleFailureResult(const char* fixedText) {
  return WriteForHost(MakeFailureResult(-6, FixedText(fixedText)));
}

// The code page g_szOutOfMemoryResult was written for ("" before the first call).
char g_outOfMemoryPage[64] = {};

// Writes the out-of-memory result ahead of the call, once per code page: it must be at hand when nothing
// more can be allocated.
void PrepareOutOfMemoryResult() {
  try {
    const std::string page = AnsiCodePageName();
    if (page == g_outOfMemoryPage) return;
    const std::string text = ModuleFailureResult(kOutOfMemory);
    if (text.size() < sizeof g_szOutOfMemoryResult) std::memcpy(g_szOutOfMemoryResult, text.c_str(), text.size() + 1);
    g_outOfMemoryPage[0] = '\0';
    if (page.size() < sizeof g_outOfMemoryPage) std::memcpy(g_outOfMemoryPage, page.c_str(), page.size() + 1);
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

// Records the call's code in g_szResultCode (which holds the latest code) and answers its constant text.
const char* RecordResultCode(const char* code) {
  std::memset(g_szResultCode, 0, kResultCodeSize);
  std::strncpy(g_szResultCode, code, kResultCodeSize - 1);
  return ConstantCodeText(code);
}

// Runs the call and hands its result text to `deliver`, which writes it and answers the final
// code; no exception leaves it.
template <typename Deliver>
const char* RunCall(const char* url, const char* request, Deliver deliver) {
  CallLock lock;
  PrepareOutOfMemoryResult();
  try {
    if (lock.nested()) {
      // Called again from the host's own messages while a call waits for its scan: refused, so
      // that the call in progress keeps its URL, key and blocks.
      const std::string busy = ModuleFailureResult(kCallInProgress);
      return RecordResultCode(deliver(kCodeModule, busy.c_str(), busy.size()));
    }
    std::string resultJson;
    const std::string raised = RunTransaction(url, request, resultJson);
    return RecordResultCode(deliver(raised.c_str(), resultJson.c_str(), resultJson.size()));
  } catch (const std::bad_alloc&) {
  } catch (...) {
    try {
      const std::string fault = ModuleFailureResult(kInternalFault);
      return RecordResultCode(deliver(kCodeModule, fault.c_str(), fault.size()));
    } catch (...) {
    }
  }
  try {
    deliver(kCodeModule, g_szOutOfMemoryResult, std::strlen(g_szOutOfMemoryResult));
  } catch (...) {
  }
  return RecordResultCode(kCodeModule);
}

}  // namespace

extern "C" LUMORA_API const char* LUMORA_CALL LumoraTrans(const char* url, const char* request, char* result) {
  return RunCall(url, request, [result](const char* code, const char* text, std::size_t length) {
    if (!result) return code;
    if (length < kResultLimit) {
      std::memcpy(result, text, length + 1);
      return code;
    }
    // A result past the limit would run over any buffer a host may have sized by it.
    const std::string tooLong = ModuleFailureResult(kTextTooLong);
    std::memcpy(result, tooLong.c_str(), tooLong.size() + 1);
    return kCodeModule;
  });
}

extern "C" LUMORA_API const char* LUMORA_CALL LumoraTransEx(const char* url, const char* request, char* result,
                                                            size_t resultSize) {
  return RunCall(url, request, [result, resultSize](const char* code, const char* text, std::size_t length) {
    if (!result) return code;
    if (resultSize > 0) result[0] = '\0';  // an empty text at least, should what follows fail
    if (length < resultSize) {
      std::memcpy(result, text, length + 1);
      return code;
    }
    const std::string tooSmall = ModuleFailureResult(kResultBufferTooSmall);
    if (tooSmall.size() < resultSize) std::memcpy(result, tooSmall.c_str(), tooSmall.size() + 1);
    else if (resultSize > 0) result[0] = '\0';
    return kCodeModule;
  });
}
