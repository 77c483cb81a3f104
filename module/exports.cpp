// exports.cpp: the exported entry points: serialise the call, run the transaction, hand the
// result JSON to the host's buffer and record the result code.
#include "lumora.h"

#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "envelope/compact_json.h"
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

std::string ModuleFailureResult(const char* fixedText) {
  return WriteCompactJson(MakeFailureResult(-6, FixedText(fixedText)));
}

void PrepareOutOfMemoryResult() {
  try {
    const std::string text = ModuleFailureResult(kOutOfMemory);
    if (text.size() < sizeof g_szOutOfMemoryResult) std::memcpy(g_szOutOfMemoryResult, text.c_str(), text.size() + 1);
  } catch (...) {
  }
}

void RecordResultCode(const char* code) {
  std::memset(g_szResultCode, 0, kResultCodeSize);
  std::strncpy(g_szResultCode, code, kResultCodeSize - 1);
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
      RecordResultCode(deliver(kCodeModule, busy.c_str(), busy.size()));
      return g_szResultCode;
    }
    std::string resultJson;
    const std::string raised = RunTransaction(url, request, resultJson);
    RecordResultCode(deliver(raised.c_str(), resultJson.c_str(), resultJson.size()));
    return g_szResultCode;
  } catch (const std::bad_alloc&) {
  } catch (...) {
    try {
      const std::string fault = ModuleFailureResult(kInternalFault);
      RecordResultCode(deliver(kCodeModule, fault.c_str(), fault.size()));
      return g_szResultCode;
    } catch (...) {
    }
  }
  try {
    deliver(kCodeModule, g_szOutOfMemoryResult, std::strlen(g_szOutOfMemoryResult));
  } catch (...) {
  }
  RecordResultCode(kCodeModule);
  return g_szResultCode;
}

}  // namespace

extern "C" LUMORA_API const char* LUMORA_CALL LumoraTrans(const char* url, const char* request, char* result) {
  return RunCall(url, request, [result](const char* code, const char* text, std::size_t length) {
    if (result) std::memcpy(result, text, length + 1);
    return code;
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
