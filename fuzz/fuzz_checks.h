// fuzz_checks.h: what each fuzz target does with one input and the properties it checks, shared by
// the libFuzzer targets (fuzz/*_fuzz.cpp) and by the unit test that replays the seed corpus.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <json/reader.h>
#include <json/value.h>

#include "crypto/payload.h"
#include "envelope/compact_json.h"
#include "envelope/gateway_contract.h"
#include "envelope/json_rules.h"
#include "envelope/result_json.h"
#include "host/codepage.h"
#include "host/platform.h"
#include "module/transaction.h"
#include "transport/http_post.h"
#include "tests/support/demo_credentials.h"
#include "tests/support/demo_seal.h"

namespace fuzzcheck {

// The demo credentials and the data key they give (public test values, not secrets).
constexpr const char* kAppId = kDemoAppId;
constexpr const char* kAppKey = kDemoAppKey;
constexpr const char* kDataKey = kDemoDataKey;

// Never contacted: the posters below stand in for the transport.
constexpr const char* kUrl = "http://127.0.0.1:9/";
constexpr const char* kRefusalText = "not posted while fuzzing";
constexpr int kRefusalCode = 7;

// The request of the answer target: no scan, a small data object.
constexpr const char* kAnswerRequest = "{\"data\":{\"QrMode\":1,\"n\":1}}";

// In an answer input, the bytes after the first NUL are sealed under the data key and replace
// every "{ENC}" of the answer text before it.
constexpr const char* kSealedMark = "{ENC}";

// ---- reporting ----------------------------------------------------------------------------

using FailureHandler = void (*)(const char* property, const std::string& detail);

inline void AbortOnFailure(const char* property, const std::string& detail) {
  std::fprintf(stderr, "property failed: %s\n%s\n", property, detail.c_str());
  std::abort();
}

// The libFuzzer targets abort; the corpus replay test records a test failure instead.
inline FailureHandler g_onFailure = AbortOnFailure;

inline void Expect(bool holds, const char* property, const std::string& detail = "") {
  if (!holds) g_onFailure(property, detail);
}

// ---- environment --------------------------------------------------------------------------

// The settings of every input: demo credentials, GBK, no display (a request without QrMode
// then ends at the scan with "-2" instead of waiting for a scanner), the default CA store.
inline void UseFuzzSettings() {
  setenv("LUMORA_APP_ID", kAppId, 1);
  setenv("LUMORA_APP_KEY", kAppKey, 1);
  setenv("LUMORA_CODEPAGE", "GBK", 1);
  unsetenv("DISPLAY");
  unsetenv("LUMORA_CA_BUNDLE");
}

// Stands a file where the log folder would be, so that millions of inputs write no log (every
// line is then lost, which the module tolerates). Stops when a log folder is already there.
inline void TurnOffLog() {
  const std::string path = ExecutableFolder() + "dlllog(Lumora)";
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    std::fprintf(stderr, "remove the folder %s first: it would log every input\n", path.c_str());
    std::exit(1);
  }
  if (std::filesystem::exists(path, error)) return;
  if (std::FILE* file = std::fopen(path.c_str(), "w")) std::fclose(file);
}

// ---- shared helpers ---------------------------------------------------------------------

inline std::string TextOf(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

inline bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

inline bool HoldsSecret(const std::string& text) { return Contains(text, kAppKey) || Contains(text, kDataKey); }

// True when the writer puts the text in quotes: no quote, no backslash, no byte below 0x20.
inline bool IsPlainText(const std::string& text) {
  for (unsigned char c : text) {
    if (c == '"' || c == '\\' || c < 0x20) return false;
  }
  return true;
}

// The lead bytes of GBK, the code page the checks run under.
inline LeadBytes GbkLeadBytes() {
  LeadBytes leadBytes;
  for (unsigned byte = 0x81; byte <= 0xFE; ++byte) leadBytes.isLead[byte] = true;
  return leadBytes;
}

// Plain in GBK: no quote, backslash or control byte outside the double-byte characters (whose second
// byte may be 0x5C).
inline bool IsPlainGbkText(const std::string& text) {
  static const LeadBytes kLeadBytes = GbkLeadBytes();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = p + text.size();
  while (p < end) {
    const std::size_t length = AnsiCharLength(kLeadBytes, p, end);
    if (length == 1 && (*p == '"' || *p == '\\' || *p < 0x20)) return false;
    p += length;
  }
  return true;
}

inline std::string StringOf(const Json::Value& value) {
  const char* begin = nullptr;
  const char* end = nullptr;
  value.getString(&begin, &end);
  return begin ? std::string(begin, end) : std::string();
}

// True when every string and member name in the value is plain text.
// Whether every text and member name of the value is plain by `isPlain` (byte by byte unless told).
inline bool HasOnlyPlainTexts(const Json::Value& value, bool (*isPlain)(const std::string&) = IsPlainText) {
  if (value.isString()) return isPlain(StringOf(value));
  if (value.isArray()) {
    for (const Json::Value& element : value) {
      if (!HasOnlyPlainTexts(element, isPlain)) return false;
    }
  }
  if (value.isObject()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      const char* end = nullptr;
      const char* begin = it.memberName(&end);
      if (!isPlain(std::string(begin, end)) || !HasOnlyPlainTexts(*it, isPlain)) return false;
    }
  }
  return true;
}

// JSON as a strict reader and a host take it, judged apart from the writer's own check: JsonCpp in
// strict mode (one value, no comments, each name once), the module's reader, and no control byte
// anywhere but the blanks between tokens.
inline bool HostCanParse(const std::string& text) {
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (inString && c == '\\') {
      ++i;
      continue;
    }
    if (c == '"') inString = !inString;
    if (c < 0x20 && (inString || (c != ' ' && c != '\t' && c != '\n' && c != '\r'))) return false;
  }
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  builder["strictRoot"] = false;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value strict, loose;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &strict, nullptr)) return false;
  } catch (const std::exception&) {
    return false;  // nesting past the reader's limit
  }
  return ParseJson(text.c_str(), loose);
}

inline bool IsOneOf(const std::string& code, std::initializer_list<const char*> codes) {
  for (const char* c : codes) {
    if (code == c) return true;
  }
  return false;
}

// A failure result: exactly `code` (the number of the code text) and a text `codeMessage`.
inline void ExpectFailureResult(const std::string& code, const std::string& result) {
  Json::Value value;
  Expect(ParseJson(result.c_str(), value) && value.isObject() && value.size() == 2, "failure result is an object of two members", result);
  if (!value.isObject()) return;
  Expect(value["code"].isInt() && value["code"].asInt() == std::atoi(code.c_str()), "failure result carries its code", result);
  Expect(value["codeMessage"].isString(), "failure result carries a message", result);
}

// ---- 1: request texts through parse, completion and sealing, stopping before the post ----

struct Posted {
  bool posted = false;
  std::string envelope;
};
inline Posted g_posted;

inline int RecordAndRefuse(const char*, char* message, const char* envelope, TextBlock&, char*, const CallCodePage&) {
  g_posted.posted = true;
  g_posted.envelope = envelope;
  std::snprintf(message, kMessageSize, "%s", kRefusalText);
  return kRefusalCode;
}

inline bool IsUpperHex(const std::string& text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

inline bool IsTextMember(const Json::Value& object, const char* name) {
  return object.isMember(name) && object[name].isString();
}

// The envelope of a request whose texts are all plain parses and has the gateway's shape.
inline void ExpectEnvelopeShape(const std::string& envelope) {
  Json::Value value;
  Expect(ParseJson(envelope.c_str(), value) && value.isObject(), "the envelope parses as an object", envelope);
  if (!value.isObject()) return;
  Expect(!value.isMember("appId") && !value.isMember("data"), "no appId and no data in the envelope", envelope);
  const Json::Value& sealed = value["encData"];
  Expect(sealed.isString() && !StringOf(sealed).empty() && StringOf(sealed).size() % 32 == 0 &&
             IsUpperHex(StringOf(sealed)),
         "encData is whole blocks of upper-case hexadecimal", envelope);
  Expect(StringOf(value["encType"]) == "SM4" && StringOf(value["signType"]) == "PLAIN" &&
             IsTextMember(value, "signData") && StringOf(value["signData"]).empty() &&
             StringOf(value["version"]) == "1.0.0" && StringOf(value["timestamp"]).size() == 17,
         "the fixed members of the envelope", envelope);
  const Json::Value& extra = value["extra"];
  Expect(extra.isObject() && IsTextMember(extra, "GetTermIp") && IsTextMember(extra, "GetTermMac") &&
             IsTextMember(extra, "GetTermName"),
         "extra carries the terminal", envelope);
  if (!sealed.isString()) return;
  // The sealed data travels in UTF-8, where the gateway reads it; opening gives it back in GBK.
  Json::Value data;
  const std::string opened = AnsiToUtf8(Open(StringOf(sealed)));
  Expect(ParseJson(opened.c_str(), data) && data.isObject() && IsTextMember(data, "termIp") &&
             data.isMember("QrMode") && !data["QrMode"].isNull(),
         "the sealed data is the request's data with termIp and a QrMode", opened);
}

inline void RunRequestInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string request = TextOf(bytes, size).c_str();  // the module reads up to the first NUL
  g_posted = Posted();
  std::string result;
  const std::string code = RunTransactionWith(RecordAndRefuse, kUrl, request.c_str(), result);

  Expect(IsOneOf(code, {"-1", "-2", "-3", "-6"}), "a request ends with -1, -2, -3 or -6", code);
  Expect(g_posted.posted == (code == "-3"), "exactly the requests that reach the post end with -3", code);
  ExpectFailureResult(code, result);
  if (code == "-3") {
    Expect(result == std::string("{\"code\":-3,\"codeMessage\":\"") + kRefusalText + "\"}",
           "the transport's text is the message", result);
  }
  // The writer's escapes can spell a key out of the host's own texts ("001" and a control byte 0x11 give
  // "001\u0011..."): what the request's own texts give in the module's form is the host's, not a leak.
  Json::Value own;
  const std::string ownForm = ParseJson(request.c_str(), own) ? WriteCompactJson(own) : std::string();
  if (!HoldsSecret(request) && !HoldsSecret(ownForm)) {
    Expect(!HoldsSecret(g_posted.envelope) && !HoldsSecret(result), "no key in the envelope or the result",
           g_posted.envelope + "\n" + result);
  }
  Json::Value parsed;
  if (g_posted.posted && ParseJson(request.c_str(), parsed) && HasOnlyPlainTexts(parsed, IsPlainGbkText)) {
    ExpectEnvelopeShape(g_posted.envelope);
  }
}

// ---- 2: gateway answers through conversion, parse, opening and result shaping --------------

inline std::string g_answer;

inline int AnswerWithGiven(const char*, char*, const char*, TextBlock& answer, char*, const CallCodePage&) {
  const std::size_t length = strnlen(g_answer.c_str(), kTextBlockSize - 1);
  answer.Reserve(length + 1);
  answer.Wrote(length + 1);
  std::memcpy(answer.data(), g_answer.c_str(), length);
  answer.data()[length] = '\0';
  return 0;
}

// The answer text of an input: before the first NUL, with "{ENC}" replaced by the rest sealed.
inline std::string AnswerOf(const std::string& input) {
  const std::size_t nul = input.find('\0');
  std::string answer = input.substr(0, nul);
  if (nul == std::string::npos) return answer;
  const std::string sealed = Seal(input.substr(nul + 1));
  for (std::size_t at = answer.find(kSealedMark); at != std::string::npos;
       at = answer.find(kSealedMark, at + sealed.size())) {
    answer.replace(at, std::strlen(kSealedMark), sealed);
  }
  return answer;
}

// The answer is read as the module reads it: parsed in UTF-8, its texts then converted to GBK; the host
// reads the result byte by byte. Whatever the answer's texts, the result is an object of the success shape.
inline void ExpectSuccessResult(const std::string& utf8Answer, const std::string& result) {
  static const std::string kSucceeded = FixedText("交易成功");
  Json::Value answer, value;
  ParseJson(utf8Answer.c_str(), answer);
  answer = ConvertTexts(answer, Utf8ToAnsi);
  std::string sealed;
  ReadAsText(answer["encData"], sealed);
  Expect(HostCanParse(result) && ParseJson(result.c_str(), value) && value.isObject(),
         "a success result parses as an object", result);
  if (!value.isObject()) return;
  Expect(StringOf(value["codeMessage"]) == kSucceeded, "the success result says so", result);
  Expect(value["extra"].isArray() && value["extra"].size() == 1, "extra is an array of one", result);
  // The opened text stands nested only when it is JSON with a text in it; a plain one is a string.
  Expect(value.isMember("data") && (value["data"].isString() || !IsPlainGbkText(Open(sealed))),
         "the success result carries the opened text", result);
  for (const char* removed : {"encData", "signData", "encType", "signType", "timestamp", "success"}) {
    Expect(!value.isMember(removed), "the envelope members are removed", result);
  }
}

// The answer's own texts and its opened data as the result's writer quotes them. Its escapes can spell a key out
// of the gateway's texts (a control byte 0x10 before "0112..." gives "\u00100112..."): a key found there comes
// from the answer, not from the module.
inline std::string OwnResultForm(const std::string& utf8Answer) {
  Json::Value answer;
  if (!ParseJson(utf8Answer.c_str(), answer)) return "";
  answer = ConvertTexts(answer, Utf8ToAnsi);
  Json::Value own(Json::arrayValue);
  own.append(answer);
  std::string sealed;
  if (answer.isObject() && ReadAsText(answer["encData"], sealed)) own.append(Open(sealed));
  return WriteResultJson(own);
}

inline void RunAnswerInput(const std::uint8_t* bytes, std::size_t size) {
  static const std::string kBadAnswerResult = "{\"code\":-4,\"codeMessage\":\"" + FixedText("返回报文格式错") + "\"}";
  const std::string input = TextOf(bytes, size);
  g_answer = AnswerOf(input);
  std::string result;
  const std::string code = RunTransactionWith(AnswerWithGiven, kUrl, kAnswerRequest, result);

  Expect(IsOneOf(code, {"0000", "-4", "-5"}), "an answer ends with 0000, -4 or -5", code);
  if (code == "-4") Expect(result == kBadAnswerResult, "the -4 result", result);
  if (code == "-5") {
    Json::Value value;
    Expect(ParseJson(result.c_str(), value) && value.isObject() && value.size() == 2 &&
               value["codeMessage"].isString(),
           "a refusal is an object of two members, whatever the gateway's message", result);
    if (value.isObject()) {
      Expect(value["code"].isInt() && value["code"].asInt() != 0, "a refusal carries the gateway's code", result);
    }
    Expect(HostCanParse(result) && result.rfind("{\"code\":", 0) == 0, "a refusal starts with its code", result);
  }
  if (code == "0000") ExpectSuccessResult(g_answer.c_str(), result);
  if (!HoldsSecret(input) && !HoldsSecret(OwnResultForm(g_answer))) {
    Expect(!HoldsSecret(result), "no key in the result", result);
  }
}

// ---- 3: OpenPayload and HexToBytes on any text and length --------------------------------

// The layout of a payload input: one byte of choices, 16 key bytes, 4 bytes choosing the
// length, then the text; missing bytes read as zero.
struct PayloadInput {
  unsigned char choice = 0;
  char key[17] = {};
  int length = 0;
  std::string text;
};

inline PayloadInput ReadPayloadInput(const std::uint8_t* bytes, std::size_t size) {
  PayloadInput input;
  std::uint8_t head[21] = {};
  if (size > 0) std::memcpy(head, bytes, size < sizeof head ? size : sizeof head);
  input.choice = head[0];
  std::memcpy(input.key, head + 1, 16);
  if (size > sizeof head) input.text.assign(reinterpret_cast<const char*>(bytes) + sizeof head, size - sizeof head);
  std::uint32_t selector = 0;
  std::memcpy(&selector, head + 17, 4);
  // Lengths from -8 to the text's size: negative ones take nothing.
  input.length = static_cast<int>(selector % (input.text.size() + 9)) - 8;
  return input;
}

inline int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline void CheckHexToBytes(const std::string& text) {
  const std::string hex = text.c_str();
  std::vector<unsigned char> expected(hex.size() / 2 + 1, 0xEE);
  std::size_t pairs = 0;
  bool complete = true;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigitValue(hex[i]);
    const int low = i + 1 < hex.size() ? HexDigitValue(hex[i + 1]) : -1;
    if (high < 0 || low < 0) {
      complete = false;
      break;
    }
    expected[pairs++] = static_cast<unsigned char>(16 * high + low);
  }
  // Exactly as many bytes as the decoder may write, so that the sanitizer sees one byte more.
  unsigned char* out = new unsigned char[hex.size() / 2];
  std::memset(out, 0xEE, hex.size() / 2);
  Expect(HexToBytes(hex.c_str(), out) == complete, "HexToBytes answers whether every pair was decoded", hex);
  for (std::size_t i = 0; i < hex.size() / 2; ++i) {
    Expect(out[i] == expected[i], "HexToBytes writes the decoded pairs and nothing after a bad one", hex);
  }
  delete[] out;
}

inline void CheckOpenPayload(const PayloadInput& input) {
  const std::size_t count = input.length > 0 ? static_cast<std::size_t>(input.length) : 0;
  // Buffers of exactly the sizes the interface asks for.
  char* sealed = new char[count ? count : 1];
  std::memcpy(sealed, input.text.data(), count);
  char* opened = new char[count + 1];
  std::memset(opened, 0x55, count + 1);
  OpenPayload(input.key, sealed, input.length, opened);
  const std::size_t length = strnlen(opened, count + 1);
  Expect(length <= count / 2, "the opened text ends within half the sealed length", std::to_string(length));
  delete[] opened;
  delete[] sealed;
}

// Sealing then opening under one key gives an ASCII text back unless it holds "}&{".
inline void CheckRoundTrip(const PayloadInput& input) {
  std::string plain;
  for (char c : input.text) {
    if (c >= 0x20 && c < 0x7F) plain += c;
  }
  if (Contains(plain, "}&{")) return;
  std::vector<char> sealed(2 * plain.size() + 33, '\0');
  SealPayload(input.key, plain.c_str(), static_cast<int>(plain.size()), sealed.data(), sealed.size());
  const std::size_t sealedLength = std::strlen(sealed.data());
  Expect(sealedLength == 2 * (plain.size() / 16 + 1) * 16, "a sealed text has 2P characters", plain);
  std::vector<char> opened(sealedLength + 1, '\0');
  OpenPayload(input.key, sealed.data(), static_cast<int>(sealedLength), opened.data());
  Expect(plain == opened.data(), "opening gives the sealed text back", plain);
}

inline void RunPayloadInput(const std::uint8_t* bytes, std::size_t size) {
  const PayloadInput input = ReadPayloadInput(bytes, size);
  CheckHexToBytes(input.text);
  CheckOpenPayload(input);
  if (input.choice & 1) CheckRoundTrip(input);
}

// ---- 4: WriteCompactJson on any parsed value ------------------------------------------------

// Numbers as the module's value model has them: 32-bit integers and unsigned integers by their
// value, every other number as a real.
enum class NumberKind { kInt, kUnsigned, kReal };

inline NumberKind KindOf(const Json::Value& value) {
  if (value.type() == Json::intValue && value.isInt()) return NumberKind::kInt;
  if (value.type() == Json::uintValue && value.isUInt()) return NumberKind::kUnsigned;
  return NumberKind::kReal;
}

// Reals are written with 16 significant digits ("%#.16g"), so a real comes back equal to that
// precision: within half a unit of the 16th digit and the rounding of the reading.
inline bool EqualNumbers(const Json::Value& a, const Json::Value& b) {
  if (KindOf(a) != KindOf(b)) return false;
  if (KindOf(a) == NumberKind::kInt) return a.asInt() == b.asInt();
  if (KindOf(a) == NumberKind::kUnsigned) return a.asUInt() == b.asUInt();
  const double x = a.asDouble();
  const double y = b.asDouble();
  const double scale = std::fabs(x) > std::fabs(y) ? std::fabs(x) : std::fabs(y);
  return x == y || std::fabs(x - y) <= 1e-15 * scale;
}

inline bool EqualInValueModel(const Json::Value& a, const Json::Value& b) {
  if (a.isNumeric() && b.isNumeric()) return EqualNumbers(a, b);
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::nullValue:
      return true;
    case Json::booleanValue:
      return a.asBool() == b.asBool();
    case Json::stringValue:
      return StringOf(a) == StringOf(b);
    case Json::arrayValue:
      if (a.size() != b.size()) return false;
      for (Json::ArrayIndex i = 0; i < a.size(); ++i) {
        if (!EqualInValueModel(a[i], b[i])) return false;
      }
      return true;
    case Json::objectValue: {
      if (a.size() != b.size()) return false;
      for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        const char* endA = nullptr;
        const char* endB = nullptr;
        const char* nameA = ia.memberName(&endA);
        const char* nameB = ib.memberName(&endB);
        if (std::string(nameA, endA) != std::string(nameB, endB) || !EqualInValueModel(*ia, *ib)) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

inline void RunCompactJsonInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string text = TextOf(bytes, size);
  Json::Value value;
  if (!ParseJson(text.c_str(), value)) return;
  const std::string written = WriteCompactJson(value);
  Expect(!written.empty() && written.back() != '\n', "a written text is not empty and ends without a line feed", written);
  if (HasOnlyPlainTexts(value)) {
    Json::Value again;
    Expect(ParseJson(written.c_str(), again), "the written text parses", written);
    Expect(EqualInValueModel(value, again), "the written text parses back to an equal value", written);
  }
  // Texts read as GBK: the host reads its form byte by byte, the gateway reads its form in UTF-8.
  if (!HasOnlyPlainTexts(value, IsPlainGbkText)) return;
  static const LeadBytes kLeadBytes = GbkLeadBytes();
  const std::string forHost = WriteCompactJson(value, JsonReader::kHost, kLeadBytes);
  Json::Value readByHost;
  Expect(ParseJson(forHost.c_str(), readByHost) && EqualInValueModel(value, readByHost),
         "the host's byte reader reads back an equal value", forHost);
  const std::string forGateway = AnsiToUtf8(WriteCompactJson(value, JsonReader::kGateway, kLeadBytes));
  Json::Value readByGateway;
  // The value converted as it was written, its members in the order of their names (readByHost, parsed from
  // that form): of two names that meet in UTF-8 (two lone lead bytes are both "?") the later written stays.
  Expect(ParseJson(forGateway.c_str(), readByGateway) &&
             EqualInValueModel(ConvertTexts(readByHost, AnsiToUtf8), readByGateway),
         "the gateway reads back the value in UTF-8", forGateway);
}


// ---- 5: WriteResultJson on any text and on any parsed value --------------------------------

// The value with every text cut at its first NUL, as every writer of the module takes a text.
inline Json::Value TextsUpToNul(const Json::Value& value) {
  if (value.isString()) return Json::Value(StringOf(value).c_str());
  Json::Value cut = value;
  if (value.isArray()) {
    for (Json::ArrayIndex i = 0; i < value.size(); ++i) cut[i] = TextsUpToNul(value[i]);
  } else if (value.isObject()) {
    for (auto it = value.begin(); it != value.end(); ++it) cut[it.name()] = TextsUpToNul(*it);
  }
  return cut;
}

// The writer's promises for one value: JSON that a host can parse, each member once with its texts read back as
// they are, and the module's own form byte for byte wherever that form reads back as the value (a valid
// ordinary result stays as it was). A success result may nest its opened `data`.
inline void ExpectResultJson(const Json::Value& value, bool success, const char* what) {
  const std::string written = success ? WriteSuccessResultJson(value, LeadBytes()) : WriteResultJson(value);
  const std::string moduleForm = WriteCompactJson(value);
  Expect(HostCanParse(written), what, written);
  Expect(IsJsonText(written), "the writer's own check takes what it writes", written);
  const Json::Value texts = TextsUpToNul(value);
  Json::Value back;
  if (ParseJson(moduleForm.c_str(), back) && IsJsonText(moduleForm) && EqualInValueModel(back, texts)) {
    Expect(written == moduleForm, "a result that the module's form writes as it is stays byte for byte", written);
  }
  if (!ParseJson(written.c_str(), back)) return;
  if (!success) Expect(EqualInValueModel(back, texts), "every text reads back as it is", written);
  if (texts.isObject()) Expect(back.isObject() && back.size() == texts.size(), "each member once, no other", written);
}

inline int NestingOf(const Json::Value& value) {
  int deepest = 0;
  if (value.isArray() || value.isObject()) {
    for (const Json::Value& element : value) deepest = std::max(deepest, NestingOf(element));
    ++deepest;
  }
  return deepest;
}

inline void RunResultJsonInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string text = TextOf(bytes, size);
  ExpectResultJson(MakeFailureResult(1001, text), false, "a refusal with any message is JSON");
  Json::Value success;
  success["code"] = 0;
  success["data"] = text;
  success["extra"].append(Json::Value());
  ExpectResultJson(success, true, "a success with any opened text is JSON");
  Json::Value named;
  named["code"] = 0;
  named[std::string(text.c_str())] = 1;  // a name ends at its first NUL: the reader refuses such names
  ExpectResultJson(named, true, "a member of any name is JSON");
  // Values nested deeper than the writer's check takes cannot be written as JSON it accepts.
  Json::Value parsed;
  if (ParseJson(text.c_str(), parsed) && NestingOf(parsed) < 800) {
    ExpectResultJson(parsed, false, "any parsed value is written as JSON");
    ExpectResultJson(parsed, true, "any parsed value is written as a success result");
  }
}

}  // namespace fuzzcheck
