// exports_win.cpp: LumoraTransW, the entry point for Unicode hosts on Windows: UTF-16 texts, converted to
// UTF-8 at the entry, the pipeline run for a UTF-8 host, the result converted back into the host's buffer.
#include "lumora.h"

#include <cstring>
#include <string>

#include "host/limits.h"
#include "host/unicode.h"
#include "module/entry_call.h"
#include "module/transaction.h"

namespace {

static_assert(sizeof(wchar_t) == 2, "wchar_t holds one UTF-16 unit on Windows");

// The texts LumoraTransW returns: one constant per result code, as the narrow entries have them.
constexpr struct {
  const char* code;
  const wchar_t* text;
} kWideCodeTexts[] = {{kCodeSuccess, L"0000"},   {kCodeBadRequest, L"-1"}, {kCodeBadScan, L"-2"},
                      {kCodeTransport, L"-3"},   {kCodeBadAnswer, L"-4"},  {kCodeRefused, L"-5"},
                      {kCodeModule, L"-6"}};

const wchar_t* WideCodeText(const char* code) {
  for (const auto& entry : kWideCodeTexts) {
    if (std::strcmp(entry.code, code) == 0) return entry.text;
  }
  return L"-6";
}

// The call of LumoraTransW: its result, in UTF-16 with its NUL, must fit `resultChars` units.
class WideCall final : public EntryCall {
 public:
  WideCall(const wchar_t* url, const wchar_t* request, wchar_t* result, std::size_t resultChars)
      : url_(url), request_(request), result_(result), resultChars_(resultChars) {}

  // A NULL URL stays NULL (the transport says so); a NULL request is an empty text (not JSON).
  std::string Run(CallContext& context, std::string& resultJson) override {
    const std::string url = Utf16ToUtf8(url_);
    const std::string request = Utf16ToUtf8(request_);
    return RunTransaction(context, url_ ? url.c_str() : nullptr, request.c_str(), resultJson);
  }

  const char* Deliver(const CallContext& context, const char* code, const char* text, std::size_t length) override {
    if (!result_) return code;
    if (resultChars_ > 0) result_[0] = L'\0';
    if (Hold(text, length)) return code;
    const std::string tooSmall = ResultBufferTooSmallResult(context);
    Hold(tooSmall.c_str(), tooSmall.size());
    return kCodeModule;
  }

 private:
  // Writes the UTF-16 form of the text and its NUL into the result buffer when it fits; it allocates nothing.
  bool Hold(const char* text, std::size_t length) {
    const std::size_t units = Utf8ToUtf16<wchar_t>(text, length, nullptr);
    if (units >= resultChars_) return false;
    Utf8ToUtf16(text, length, result_);
    result_[units] = L'\0';
    return true;
  }

  const wchar_t* const url_;
  const wchar_t* const request_;
  wchar_t* const result_;
  const std::size_t resultChars_;
};

}  // namespace

extern "C" LUMORA_API const wchar_t* LUMORA_CALL LumoraTransW(const wchar_t* url, const wchar_t* request,
                                                              wchar_t* result, size_t resultChars) {
  WideCall call(url, request, result, resultChars);
  return WideCodeText(RunCall(HostCodePage::kUtf8, call));
}
