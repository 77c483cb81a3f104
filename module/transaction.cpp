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
#include "host/unicode.h"
#include "module/buffers.h"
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

// One of the call's large zero-filled blocks; allocated when the pipeline first needs it. It knows how far it
// may have been written, so that handing it back clears no more than that.
class Block {
 public:
  Block() = default;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() { FreeZeroedBlock(data_, kTextBlockSize, written_); }

  void Allocate() {
    data_ = AllocateZeroedBlock(kTextBlockSize);
    if (!data_) throw std::bad_alloc();
  }
  char* data() { return data_; }

  // Records that the block's first `bytes` bytes may have been written (before the writing, where it can fail
  // midway); a text and its NUL: TextWritten.
  void Wrote(std::size_t bytes) { written_ = std::max(written_, std::min(bytes, kTextBlockSize)); }
  void TextWritten() { Wrote(strnlen(data_, kTextBlockSize) + 1); }

  // Zero-fills the block again; only the bytes of its text were ever written.
  void Clear() { std::memset(data_, 0, strnlen(data_, kTextBlockSize)); }

  // Puts the text head + middle + tail and its NUL into the block; false when it does not fit.
  bool Hold(const std::string& head, const char* middle, std::size_t middleLength, const std::string& tail) {
    const std::size_t length = head.size() + middleLength + tail.size();
    if (length + 1 > kTextBlockSize) return false;
    Wrote(length + 1);
    std::memcpy(data_, head.data(), head.size());
    std::memcpy(data_ + head.size(), middle, middleLength);
    std::memcpy(data_ + head.size() + middleLength, tail.c_str(), tail.size() + 1);
    return true;
  }

 private:
  char* data_ = nullptr;
  std::size_t written_ = 0;
};

class Transaction {
 public:
  Transaction(PostFunction post, const char* url, const char* request)
      : post_(post), url_(url ? url : ""), requestText_(request ? request : "") {}

  // The pipeline, in its order: it returns when the call succeeded; a failure ends it by raising its code.
  void Run() {
    WriteLog(requestText_);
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
    if (std::strcmp(code, kCodeSuccess) == 0) return WriteSuccessResultJson(answer_, AnsiLeadBytes());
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
  static std::string WriteForGateway(const Json::Value& value) {
    return WriteCompactJson(value, JsonReader::kGateway, AnsiLeadBytes());
  }

  [[noreturn]] void Fail(const char* code, const char* fixedText) {
    message_ = FixedText(fixedText);
    EndWith(code);
  }

  void StampTime() {
    const LocalTime now = ReadLocalTime();
    char text[64] = {};
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%03d", now.year, now.month, now.day, now.hour,
                  now.minute, now.second, now.millisecond);
    timestamp_ = text;
  }

  void KeepSettingsAndUrl() {
    Credentials credentials;
    if (!ReadCredentials(credentials)) Fail(kCodeModule, kSettingsMissing);
    appId_ = credentials.appId;
    std::memset(g_szAppKey, 0, kAppKeySize);
    std::memcpy(g_szAppKey, credentials.appKey.c_str(), credentials.appKey.size() + 1);
    if (url_.size() + 1 > kGatewayUrlSize || !IsHostText(url_.data(), url_.size())) {
      g_szGatewayUrl[0] = '\0';
      Fail(kCodeModule, url_.size() + 1 > kGatewayUrlSize ? kUrlTooLong : kUrlNotUnicode);
    }
    std::memcpy(g_szGatewayUrl, url_.c_str(), url_.size() + 1);
  }

  // A Unicode host's text must be Unicode: bytes that are no UTF-8 (a UTF-16 surrogate without its pair
  // included) are refused rather than sent as "?".
  static bool IsHostText(const char* text, std::size_t length) {
    return CallHostCodePage() == HostCodePage::kAnsi || IsWellFormedUtf8(text, length);
  }

  void ParseRequest() {
    if (!IsHostText(requestText_, std::strlen(requestText_))) Fail(kCodeBadRequest, kRequestNotUnicode);
    if (!ParseJson(requestText_, request_)) Fail(kCodeBadRequest, kRequestNotJson);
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

  void ScanVoucherIfNeeded() {
    envelope_.Allocate();
    if (!NeedsScan(request_)) return;
    InitSkinPath();
    ScanOutcome outcome = ScanOutcome::kScanned;
    // The window's text may hold a NUL of its own, and a scan waits for a person anyway: all of it is cleared.
    envelope_.Wrote(kTextBlockSize);
    ShowScanWindow(envelope_.data(), &outcome);
    const std::size_t length = strnlen(envelope_.data(), kTextBlockSize);
    if (length != kScannedCodeLength) {
      LogWhyTheScanFailed(outcome, length);
      Fail(kCodeBadScan, kScanRejected);
    }
    request_["data"]["ecQrCode"] = envelope_.data();
  }

  void LogWhyTheScanFailed(ScanOutcome outcome, std::size_t length) {
    if (outcome == ScanOutcome::kNoWindow) WriteLog(FixedText(kLogNoScanWindow).c_str());
    if (outcome == ScanOutcome::kSkinMissing) WriteLog((FixedText(kLogSkinMissing) + ScanSkinFilePath()).c_str());
    if (outcome == ScanOutcome::kClosedWithoutScan) WriteLog(FixedText(kLogClosedWithoutScan).c_str());
    if (outcome == ScanOutcome::kScanned) {
      WriteLog((FixedText(kLogWrongLength) + std::to_string(length)).c_str());
    }
  }

  void TakeAppId() {
    ReadAsText(request_["appId"], appIdText_);
    request_.removeMember("appId");
  }

  void SealBusinessData() {
    payload_.Allocate();
    char dataKey[128] = {};
    DeriveDataKey(appIdText_.c_str(), g_szAppKey, dataKey);
    dataKey_ = dataKey;
    const std::string plainText = WriteForGateway(request_["data"]);
    if (plainText.size() > INT_MAX ||
        !SealPayload(dataKey_.c_str(), plainText.c_str(), static_cast<int>(plainText.size()), payload_.data(),
                           kTextBlockSize)) {
      Fail(kCodeModule, kTextTooLong);
    }
    payload_.TextWritten();
    request_.removeMember("data");
    // The sealed text stays in its block: the tree holds its address, and the envelope's writer passes it through.
    request_["encData"] = Json::StaticString(payload_.data());
  }

  // The envelope is converted to UTF-8 as it leaves the writer and held in its block in that form; the text
  // in the host's code page must fit the block too. The sealed text, hexadecimal digits that every code page
  // holds as they are, goes from its block into the envelope's as it stands: only the text around it is written
  // and converted. (The tree's member holds the sealed block's address: nothing reads it after the envelope.)
  void WriteEnvelope() {
    envelope_.Clear();
    const TextAroundHole text =
        WriteCompactJsonAround(request_, payload_.data(), JsonReader::kGateway, AnsiLeadBytes());
    const std::size_t sealedLength = text.found ? std::strlen(payload_.data()) : 0;
    if (text.head.size() + sealedLength + text.tail.size() + 1 > kTextBlockSize ||
        !envelope_.Hold(AnsiToUtf8(text.head), payload_.data(), sealedLength, AnsiToUtf8(text.tail))) {
      Fail(kCodeModule, kTextTooLong);
    }
    answerText_.Allocate();
    WriteLog(kLogSend, envelope_.data());
  }

  void PostEnvelope() {
    char message[kMessageSize] = {};
    char detail[kMessageSize] = {};
    if (post_(message, envelope_.data(), answerText_.data(), detail) != 0) {
      WriteLog(FixedText(kNetworkFailed).c_str(), message);
      if (detail[0] != '\0') WriteLog((kLogTransportDetail + std::string(detail)).c_str());
      message_ = message;
      EndWith(kCodeTransport);
    }
    answerText_.TextWritten();
  }

  // The answer's JSON syntax is judged in the UTF-8 the gateway wrote it in: parsed as it came, its
  // texts then converted to the ANSI code page. The log shows the whole answer in the ANSI code page.
  void ReadAnswer() {
    const bool readable = ParseAnswerJson(answerText_.data(), Utf8ToAnsi, answer_);
    Utf8ToAnsiInPlace(answerText_.data());
    WriteLog(kLogAnswer, answerText_.data());
    if (!readable || AnswerShapeFault(answer_)) RefuseAnswer();
  }

  // Ends with "-4", logging the malformed answer.
  [[noreturn]] void RefuseAnswer() {
    WriteLog(FixedText(kTextAnswerMalformed).c_str(), answerText_.data());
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
    payload_.Wrote(sealedLength + 1);  // opening copies the sealed text and its NUL before it decodes it
    std::memset(payload_.data(), 0, 4);  // fixed by the contract: only four bytes are zeroed before opening
    // Sealed data that cannot be opened (not whole blocks of hexadecimal digits, or a pad that is
    // not PKCS#7, the sign of another key) is a malformed answer, not an empty success.
    if (!OpenPayloadChecked(dataKey_.c_str(), sealed, static_cast<int>(sealedLength), payload_.data())) {
      RefuseAnswer();
    }
    WriteLog(kLogOpened, payload_.data());
    ShapeSuccessResult(answer_, payload_.data(), FixedText(kSucceeded));
  }

  const PostFunction post_;
  const std::string url_;
  const char* const requestText_;
  std::string timestamp_;
  std::string appId_;
  std::string appIdText_;
  std::string dataKey_;
  std::string message_;
  TerminalIdentity terminal_;
  Json::Value request_;
  Json::Value answer_;
  Block envelope_;
  Block payload_;
  Block answerText_;
};

}  // namespace

std::string WriteForHost(const Json::Value& value) { return WriteResultJson(value); }

std::string RunTransaction(const char* url, const char* request, std::string& resultJson) {
  return RunTransactionWith(PostToGateway, url, request, resultJson);
}

std::string RunTransactionWith(PostFunction post, const char* url, const char* request, std::string& resultJson) {
  CallLog log;  // the call's lines share one making of the folder and one opening of the day file
  Transaction call(post, url, request);
  const char* code = kCodeSuccess;
  try {
    call.Run();
  } catch (const Outcome& outcome) {
    code = outcome.code;
  }
  resultJson = call.ShapeResult(code);
  return code;
}
