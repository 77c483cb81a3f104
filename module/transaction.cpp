// transaction.cpp: one transaction: the pipeline's steps in their order, each failure ending the call by
// raising its result code, and the one place that shapes the result from the call's code.
#include "module/transaction.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include <json/value.h>

#include "crypto/payload.h"
#include "envelope/compact_json.h"
#include "envelope/gateway_contract.h"
#include "envelope/json_rules.h"
#include "envelope/result_json.h"
#include "host/codepage.h"
#include "host/daily_log.h"
#include "host/identity.h"
#include "host/limits.h"
#include "host/platform.h"
#include "host/text_block.h"
#include "host/unicode.h"
#include "module/buffers.h"
#include "module/call_sync.h"
#include "module/post_to_gateway.h"
#include "module/settings.h"
#include "ui/scan/scan_window.h"

namespace {

// Fixed texts of the transaction (UTF-8 here; shown in the host's code page); the shared ones are in
// host/limits.h.
constexpr const char* kRequestNotJson = "入参数报文非JSON格式";
constexpr const char* kRequestNotUnicode = "入参数报文含无效的字符编码";
constexpr const char* kScanRejected = "Lumora编码错误,请重新扫码";
constexpr const char* kNetworkFailed = "网络连接失败";
constexpr const char* kSucceeded = "交易成功";
constexpr const char* kSettingsMissing = "应用标识或应用密钥未配置或格式错误";
constexpr const char* kUrlTooLong = "网关地址过长";
constexpr const char* kUrlNotUnicode = "网关地址含无效的字符编码";
constexpr const char* kCodePageUnknown = "LUMORA_CODEPAGE设置的代码页无法识别";

// Log lines that tell why a scan gave no usable voucher code (the result is "-2").
constexpr const char* kLogNoScanWindow = "扫码窗口无法打开(无可用显示)";
constexpr const char* kLogSkinMissing = "找不到扫码窗口的皮肤文件:";
constexpr const char* kLogClosedWithoutScan = "扫码窗口已关闭,未扫码";
constexpr const char* kLogWrongLength = "扫码长度错误(应为28位):";

// The start of the log line after a "-3"'s error text that says why libcurl failed (its error buffer, the
// host and port).
constexpr const char* kLogTransportDetail = "libcurl: ";

// Log lines that mark the stages of a call.
constexpr const char* kLogSend = "senddata";
constexpr const char* kLogAnswer = "respdata";
constexpr const char* kLogOpened = "dec";

// A failure's result code, raised to end the call (the success path returns).
struct Outcome {
  const char* code;
};

[[noreturn]] void EndWith(const char* code) { throw Outcome{code}; }

// The claim on the module's kept blocks for the length of a call: the first of overlapping calls gets them, the
// others grow blocks of their own. Declared before the blocks, so that they are handed back before the claim.
class KeptBlocksClaim {
 public:
  KeptBlocksClaim() : claimed_(ClaimKeptBlocks()) {}
  ~KeptBlocksClaim() {
    if (claimed_) ReturnKeptBlocks();
  }
  KeptBlocksClaim(const KeptBlocksClaim&) = delete;
  KeptBlocksClaim& operator=(const KeptBlocksClaim&) = delete;

  TextBlock::Kind kind() const { return claimed_ ? TextBlock::Kind::kKept : TextBlock::Kind::kGrown; }

 private:
  const bool claimed_;
};

class Transaction {
 public:
  Transaction(CallContext& context, PostFunction post, const char* url, const char* request)
      : page_(context.page),
        log_(context.log),
        post_(post),
        url_(url ? url : ""),
        requestText_(request ? request : ""),
        envelope_(blocks_.kind()),
        payload_(blocks_.kind()),
        answerText_(blocks_.kind()) {}

  // The pipeline, in its order: it returns when the call succeeded; a failure ends it by raising its code.
  void Run() {
    log_.Write(requestText_);
    StampTime();
    KeepSettingsAndUrl();
    ParseRequest();
    LookUpTerminal();
    CompleteRequestMembers();
    ScanVoucherIfNeeded();
    TakeAppId();
    SealBusinessData();
    WriteEnvelope();
    PostEnvelope();
    ReadAnswer();
    CheckAnswerCode();
    OpenAnswerData();
  }

  // The result JSON for the call's code.
  std::string ShapeResult(const char* code) {
    if (std::strcmp(code, kCodeSuccess) == 0) return WriteSuccessResultJson(answer_, page_.Leads());
    if (std::strcmp(code, kCodeRefused) == 0) {
      int gatewayCode = 0;
      std::string gatewayMessage;
      ReadAsInt(answer_["code"], gatewayCode);
      ReadAsText(answer_["message"], gatewayMessage);
      return WriteForHost(MakeFailureResult(gatewayCode, gatewayMessage));
    }
    return WriteForHost(MakeFailureResult(std::atoi(code), message_));
  }

 private:
  // The text form for the gateway: its texts become UTF-8 before the gateway reads them.
  std::string WriteForGateway(const Json::Value& value) const {
    return WriteCompactJson(value, JsonReader::kGateway, page_.Leads());
  }

  [[noreturn]] void Fail(const char* code, const char* fixedText) {
    message_ = page_.Fixed(fixedText);
    EndWith(code);
  }

  void StampTime() {
    const LocalTime now = ReadLocalTime();
    char text[64] = {};
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%03d", now.year, now.month, now.day, now.hour,
                  now.minute, now.second, now.millisecond);
    timestamp_ = text;
  }

  // The key and the URL go into the module-wide buffers, which hold the latest call's; the call itself goes on
  // with its own copies, which no other call can change.
  void KeepSettingsAndUrl() {
    Credentials credentials;
    if (!ReadCredentials(credentials)) Fail(kCodeModule, kSettingsMissing);
    // The ANSI entries' texts are in the code page set: one the module cannot convert is a wrong setting, not
    // a reason to answer in UTF-8.
    if (page_.host() == HostCodePage::kAnsi && !SystemCodePageIsKnown()) Fail(kCodeModule, kCodePageUnknown);
    appId_ = std::move(credentials.appId);
    appKey_ = std::move(credentials.appKey);
    const bool urlFits = url_.size() + 1 <= kGatewayUrlSize;
    const bool urlTaken = urlFits && IsHostText(url_.data(), url_.size());
    {
      ModuleBuffersLock lock;
      std::memset(g_szAppKey, 0, kAppKeySize);
      std::memcpy(g_szAppKey, appKey_.c_str(), appKey_.size() + 1);
      if (urlTaken) std::memcpy(g_szGatewayUrl, url_.c_str(), url_.size() + 1);
      else g_szGatewayUrl[0] = '\0';
    }
    if (!urlTaken) Fail(kCodeModule, urlFits ? kUrlNotUnicode : kUrlTooLong);
  }

  // A Unicode host's text must be Unicode: bytes that are no UTF-8 (a UTF-16 surrogate without its pair
  // included) are refused rather than sent as "?".
  bool IsHostText(const char* text, std::size_t length) const {
    return page_.host() == HostCodePage::kAnsi || IsWellFormedUtf8(text, length);
  }

  // On every entry, escapes that spell a surrogate without its pair are no Unicode text either, and a NUL
  // inside a text would cut what the gateway gets: both refused before anything is sent.
  void ParseRequest() {
    if (!IsHostText(requestText_, std::strlen(requestText_)) || !EscapesSpellUnicode(requestText_)) {
      Fail(kCodeBadRequest, kRequestNotUnicode);
    }
    if (!ParseRequestJson(requestText_, request_)) Fail(kCodeBadRequest, kRequestNotJson);
    if (const char* fault = RequestShapeFault(request_)) Fail(kCodeBadRequest, fault);
  }

  void LookUpTerminal() {
    char hostName[kHostNameSize] = {};
    char ipAddress[kIpTextSize] = {};
    char macAddress[kMessageSize] = {};
    GetTerminalIdentity(hostName, ipAddress, macAddress);
    terminal_ = {hostName, ipAddress, macAddress};
  }

  void CompleteRequestMembers() {
    RenameTransType(request_);
    CompleteRequest(request_, appId_, timestamp_, terminal_);
  }

  // One scan window at a time in the process: a call that needs one waits here until another thread's has
  // closed; calls that need none go on meanwhile.
  void ScanVoucherIfNeeded() {
    envelope_.Allocate();
    if (!NeedsScan(request_)) return;
    ScanOutcome outcome = ScanOutcome::kScanned;
    std::string skinFile;
    std::string scanned;
    {
      const ScanWindowTurn turn;
      InitSkinPath();
      scanned = ScanVoucherText(page_, &outcome);
      if (outcome == ScanOutcome::kSkinMissing) skinFile = ScanSkinFilePath();
    }
    if (scanned.size() + 1 > kTextBlockSize) scanned.resize(kTextBlockSize - 1);  // cut to fit, as ever
    envelope_.Hold(scanned);
    const std::size_t length = strnlen(envelope_.data(), envelope_.capacity());
    if (length != kScannedCodeLength) {
      LogWhyTheScanFailed(outcome, length, skinFile);
      Fail(kCodeBadScan, kScanRejected);
    }
    request_["data"]["ecQrCode"] = envelope_.data();
  }

  void LogWhyTheScanFailed(ScanOutcome outcome, std::size_t length, const std::string& skinFile) {
    if (outcome == ScanOutcome::kNoWindow) log_.Write(page_.Fixed(kLogNoScanWindow).c_str());
    if (outcome == ScanOutcome::kSkinMissing) log_.Write((page_.Fixed(kLogSkinMissing) + skinFile).c_str());
    if (outcome == ScanOutcome::kClosedWithoutScan) log_.Write(page_.Fixed(kLogClosedWithoutScan).c_str());
    if (outcome == ScanOutcome::kScanned) {
      log_.Write((page_.Fixed(kLogWrongLength) + std::to_string(length)).c_str());
    }
  }

  void TakeAppId() {
    ReadAsText(request_["appId"], appIdText_);
    request_.removeMember("appId");
  }

  void SealBusinessData() {
    payload_.Allocate();
    char dataKey[128] = {};
    DeriveDataKey(appIdText_.c_str(), appKey_.c_str(), dataKey, page_);
    dataKey_ = dataKey;
    const std::string plainText = WriteForGateway(request_["data"]);
    if (plainText.size() > INT_MAX || !ReserveForSealed(plainText) ||
        !SealPayload(dataKey_.c_str(), plainText.c_str(), static_cast<int>(plainText.size()), payload_.data(),
                     payload_.capacity(), page_)) {
      Fail(kCodeModule, kTextTooLong);
    }
    payload_.TextWritten();
    request_.removeMember("data");
    // The sealed text stays in its block: the tree holds its address, and the envelope's writer passes it through.
    request_["encData"] = Json::StaticString(payload_.data());
  }

  // Makes the payload block hold the sealed form of a plain text and its NUL: each byte of the text becomes at
  // most three bytes of UTF-8, padded to whole blocks, two hexadecimal digits each. A text whose sealed form
  // could not fit the largest block leaves the block as it is: sealing then tells whether it fits.
  bool ReserveForSealed(const std::string& plainText) {
    const std::size_t utf8 = page_.host() == HostCodePage::kUtf8 ? plainText.size() : 3 * plainText.size();
    const std::size_t sealed = 2 * (utf8 / 16 + 1) * 16 + 1;
    return payload_.Reserve(std::min(sealed, kTextBlockSize));
  }

  // The envelope is converted to UTF-8 as it leaves the writer and held in its block in that form; the text
  // in the host's code page must fit the block too. The sealed text, hexadecimal digits that every code page
  // holds as they are, goes from its block into the envelope's as it stands: only the text around it is written
  // and converted. (The tree's member holds the sealed block's address: nothing reads it after the envelope.)
  void WriteEnvelope() {
    envelope_.Clear();
    const TextAroundHole text = WriteCompactJsonAround(request_, payload_.data(), JsonReader::kGateway, page_.Leads());
    if (text.head.size() + text.holeLength + text.tail.size() + 1 > kTextBlockSize ||
        !envelope_.Hold(page_.ToUtf8(text.head), payload_.data(), text.holeLength, page_.ToUtf8(text.tail))) {
      Fail(kCodeModule, kTextTooLong);
    }
    answerText_.Allocate();
    log_.Write(kLogSend, envelope_.data());
  }

  void PostEnvelope() {
    char message[kMessageSize] = {};
    char detail[kMessageSize] = {};
    if (post_(url_.c_str(), message, envelope_.data(), answerText_, detail, page_) != 0) {
      log_.Write(page_.Fixed(kNetworkFailed).c_str(), message);
      if (detail[0] != '\0') log_.Write((kLogTransportDetail + std::string(detail)).c_str());
      message_ = message;
      EndWith(kCodeTransport);
    }
    answerText_.TextWritten();
  }

  // The answer's JSON syntax is judged in the UTF-8 the gateway wrote it in: parsed as it came, its
  // texts then converted to the ANSI code page. The log shows the whole answer in the ANSI code page.
  void ReadAnswer() {
    const bool readable = ParseAnswerJson(answerText_.data(), page_, answer_);
    page_.FromUtf8InPlace(answerText_.data());
    log_.Write(kLogAnswer, answerText_.data());
    if (!readable || AnswerShapeFault(answer_)) RefuseAnswer();
  }

  // Ends with "-4", logging the malformed answer.
  [[noreturn]] void RefuseAnswer() {
    log_.Write(page_.Fixed(kTextAnswerMalformed).c_str(), answerText_.data());
    Fail(kCodeBadAnswer, kTextAnswerMalformed);
  }

  void CheckAnswerCode() {
    int code = 0;
    ReadAsInt(answer_["code"], code);
    if (code != 0) EndWith(kCodeRefused);
  }

  void OpenAnswerData() {
    // A text value is opened where the parsed answer holds it, up to its first NUL; only another kind of
    // value is turned into text first.
    const Json::Value& encData = answer_["encData"];
    std::string converted;
    const char* sealed = nullptr;
    const char* sealedEnd = nullptr;
    if (!encData.isString() || !encData.getString(&sealed, &sealedEnd)) {
      ReadAsText(encData, converted);
      sealed = converted.c_str();
      sealedEnd = sealed + converted.size();
    }
    const char* nul = static_cast<const char*>(std::memchr(sealed, 0, static_cast<std::size_t>(sealedEnd - sealed)));
    const std::size_t sealedLength = static_cast<std::size_t>((nul ? nul : sealedEnd) - sealed);
    if (sealedLength + 1 > kTextBlockSize) Fail(kCodeModule, kTextTooLong);
    payload_.Reserve(sealedLength + 1);
    payload_.Wrote(sealedLength + 1);  // opening copies the sealed text and its NUL before it decodes it
    std::memset(payload_.data(), 0, 4);  // fixed by the contract: only four bytes are zeroed before opening
    // Sealed data that cannot be opened (not whole blocks of hexadecimal digits, or a pad that is
    // not PKCS#7, the sign of another key) is a malformed answer, not an empty success.
    if (!OpenPayloadChecked(dataKey_.c_str(), sealed, static_cast<int>(sealedLength), payload_.data(), page_)) {
      RefuseAnswer();
    }
    log_.Write(kLogOpened, payload_.data());
    ShapeSuccessResult(answer_, payload_.data(), page_.Fixed(kSucceeded));
  }

  const CallCodePage& page_;
  CallLog& log_;
  const PostFunction post_;
  const std::string url_;
  const char* const requestText_;
  std::string timestamp_;
  std::string appId_;
  std::string appKey_;
  std::string appIdText_;
  std::string dataKey_;
  std::string message_;
  TerminalIdentity terminal_;
  Json::Value request_;
  Json::Value answer_;
  KeptBlocksClaim blocks_;
  TextBlock envelope_;
  TextBlock payload_;
  TextBlock answerText_;
};

}  // namespace

std::string WriteForHost(const Json::Value& value) { return WriteResultJson(value); }

std::string RunTransaction(CallContext& context, const char* url, const char* request, std::string& resultJson) {
  return RunTransactionWith(context, PostToGateway, url, request, resultJson);
}

std::string RunTransactionWith(CallContext& context, PostFunction post, const char* url, const char* request,
                               std::string& resultJson) {
  Transaction call(context, post, url, request);
  const char* code = kCodeSuccess;
  try {
    call.Run();
  } catch (const Outcome& outcome) {
    code = outcome.code;
  }
  resultJson = call.ShapeResult(code);
  return code;
}

std::string RunTransactionWith(PostFunction post, const char* url, const char* request, std::string& resultJson) {
  CallContext context(HostCodePage::kAnsi);
  return RunTransactionWith(context, post, url, request, resultJson);
}
