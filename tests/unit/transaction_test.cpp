// transaction_test.cpp: whole calls of the exported functions against a gateway on 127.0.0.1 whose
// answers each test chooses: every result code, the envelope's bytes, both result forms, GBK texts.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "crypto/payload.h"
#include "envelope/compact_json.h"
#include "envelope/json_rules.h"
#include "host/identity.h"
#include "host/platform.h"
#include "lumora.h"
#include "module/buffers.h"
#include "module/call_sync.h"
#include "tests/support/fake_gateway.h"
#include "tests/support/test_support.h"

namespace {

// The header's names for the result codes are the texts the module returns.
constexpr bool SameText(const char* a, const char* b) { return *a == *b && (*a == '\0' || SameText(a + 1, b + 1)); }
// Compared character by character at compile time, so a code changed on one side alone stops the
// build. A mere prefix does not pass: "-1" and "-10" differ where the first one ends.
static_assert(SameText(LUMORA_OK, kCodeSuccess) && SameText(LUMORA_BAD_REQUEST, kCodeBadRequest) &&
                  SameText(LUMORA_BAD_SCAN, kCodeBadScan) && SameText(LUMORA_TRANSPORT, kCodeTransport) &&
                  SameText(LUMORA_BAD_ANSWER, kCodeBadAnswer) && SameText(LUMORA_REFUSED, kCodeRefused) &&
                  SameText(LUMORA_MODULE, kCodeModule),
              "lumora.h names the result codes the module returns");

// Adds nothing of its own: gateway_, result_, Call, result and Open all come from CallTest.
class TransactionTest : public CallTest {};

// Asks the same platform functions as the module for this machine's values, so the expected texts
// fit whatever machine runs the tests. Any word other than "ip" and "mac" gives the host name.
std::string Terminal(const char* which) {
  char host[kHostNameSize] = {}, ip[kIpTextSize] = {}, mac[64] = {};
  GetLocalIp(host, ip);
  GetMacAddress(mac);
  return std::strcmp(which, "ip") == 0 ? ip : std::strcmp(which, "mac") == 0 ? mac : host;
}

TEST_F(TransactionTest, SuccessfulCallSendsTheEnvelopeAndShapesTheAnswer) {
  gateway_.AnswerWith(
      "{\"code\":0,\"message\":\"ok\",\"encData\":\"{ENC}\",\"encType\":\"SM4\",\"extra\":{\"region\":\"110000\"},"
      "\"signData\":\"\",\"signType\":\"PLAIN\",\"success\":true,\"timestamp\":\"20240315090503007\"}",
      "{\"psnName\":\"" + kGbkZhangSan + "\"}");
  // The comma expression in the last argument first sizes result_ to 65,536 zero bytes and only
  // then takes its address; the other order could pass a pointer that the resizing has made stale.
  const char* code = LumoraTrans(gateway_.url().c_str(),
                                 "{\"transType\":\"ec.query\",\"appId\":\"HOSTAPP\",\"orgId\":\"H001\","
                                 "\"data\":{\"QrMode\":\"1\",\"ecQrCode\":\"QR\",\"amount\":2.5,\"n\":7}}",
                                 (result_.assign(1 << 16, 0), result_.data()));
  EXPECT_STREQ(code, "0000");
  EXPECT_STREQ(g_szResultCode, "0000");
  // The answer's members come out sorted, with codeMessage added, the opened text as data and
  // extra wrapped in an array. The encryption, signature, success and timestamp members are gone.
  EXPECT_EQ(result(), "{\"code\":0,\"codeMessage\":\"" + kGbkSucceeded + "\",\"data\":{\"psnName\":\"" +
                          kGbkZhangSan + "\"},\"extra\":[{\"region\":\"110000\"}],\"message\":\"ok\"}");

  const std::vector<std::string> bodies = gateway_.bodies();
  ASSERT_EQ(bodies.size(), 1u);
  std::smatch match;
  // regex_match must cover the whole body, so a space, a further member or another order of
  // members fails. The host's "ec.query" goes out under another transType, and its appId does not
  // appear. The groups point into bodies[0], which must outlive match.
  ASSERT_TRUE(std::regex_match(bodies[0], match,
                               std::regex("\\{\"encData\":\"([0-9A-F]+)\",\"encType\":\"SM4\",\"extra\":\\{"
                                          "\"GetTermIp\":\"(.*)\",\"GetTermMac\":\"(.*)\",\"GetTermName\":\"(.*)\"\\},"
                                          "\"orgId\":\"H001\",\"signData\":\"\",\"signType\":\"PLAIN\","
                                          "\"timestamp\":\"(\\d{17})\",\"transType\":\"qzt.cfc.local.code.query\","
                                          "\"version\":\"1.0.0\"\\}")))
      << bodies[0];
  EXPECT_EQ(match[2], Terminal("ip"));
  EXPECT_EQ(match[3], Terminal("mac"));
  EXPECT_EQ(match[4], Terminal("host"));
  // Inside the sealed data the members are sorted too and termIp is added. The fraction 2.5 is
  // written with two decimals as 2.50, while the whole number 7 and the quoted "1" keep their
  // form.
  EXPECT_EQ(Open(match[1]),
            "{\"QrMode\":\"1\",\"amount\":2.50,\"ecQrCode\":\"QR\",\"n\":7,\"termIp\":\"" + Terminal("ip") + "\"}");
}

TEST_F(TransactionTest, GatewayCodesDecideBetweenSuccessAndRefusal) {
  struct Case {
    const char* answer;
    const char* code;
    std::string result;
  };
  // A code that is missing, false or zero in either number form counts as success. Any other
  // number here is a refusal, whose result holds only code and codeMessage: 2.7 is cut to 2, and a
  // missing message gives an empty text. On success a missing or empty encData gives "" as data,
  // and a missing extra gives [null]. The message of the second case arrives in UTF-8 and is
  // handed on in GBK.
  const Case cases[] = {
      {"{\"code\":1001}", "-5", "{\"code\":1001,\"codeMessage\":\"\"}"},
      {"{\"code\":-1,\"message\":\"\xe5\xaf\x86\"}", "-5", "{\"code\":-1,\"codeMessage\":\"\xc3\xdc\"}"},
      {"{\"code\":2.7,\"message\":\"m\"}", "-5", "{\"code\":2,\"codeMessage\":\"m\"}"},
      {"{\"encData\":\"{ENC}\"}", "0000",
       "{\"code\":null,\"codeMessage\":\"" + kGbkSucceeded + "\",\"data\":{\"a\":1},\"extra\":[null]}"},
      {"{\"code\":0.0,\"encData\":\"{ENC}\"}", "0000",
       "{\"code\":0.0,\"codeMessage\":\"" + kGbkSucceeded + "\",\"data\":{\"a\":1},\"extra\":[null]}"},
      {"{\"code\":false}", "0000",
       "{\"code\":false,\"codeMessage\":\"" + kGbkSucceeded + "\",\"data\":\"\",\"extra\":[null]}"},
      {"{\"code\":0,\"encData\":\"\",\"extra\":[1,2]}", "0000",
       "{\"code\":0,\"codeMessage\":\"" + kGbkSucceeded + "\",\"data\":\"\",\"extra\":[[1,2]]}"},
  };
  for (const Case& c : cases) {
    gateway_.AnswerWith(c.answer, "{\"a\":1}");
    // QrMode 1 in the request keeps the scan from running; without it the call would end with -2
    // before the gateway is asked.
    EXPECT_EQ(Call("{\"data\":{\"QrMode\":1}}"), c.code) << c.answer;
    EXPECT_EQ(result(), c.result) << c.answer;
  }
}

TEST_F(TransactionTest, UnusableAnswersEndWithMinusFour) {
  // Each of these is logged with its own lines and never reaches the host's result as data.
  for (const char* answer : {"<html>not json</html>", "", "[1,2]", "\"text\"", "{\"code\":\"0\"}",
                             "{\"code\":3000000000}", "{\"code\":0,\"encData\":5}", "{\"code\":9,\"message\":[]}",
                             // escapes that spell no Unicode text, in a text or a name
                             "{\"code\":9,\"message\":\"\\ud800\\u0041\"}", "{\"code\":9,\"message\":\"\\udc00\"}",
                             "{\"code\":9,\"message\":\"\\ud800\"}", "{\"code\":0,\"encData\":\"\",\"\\udbff\":1}"}) {
    gateway_.AnswerWith(answer);
    EXPECT_EQ(Call("{\"data\":{\"QrMode\":1}}"), "-4") << answer;
    EXPECT_EQ(result(), "{\"code\":-4,\"codeMessage\":\"" + kGbkBadAnswer + "\"}") << answer;
  }
}

TEST_F(TransactionTest, RequestsThatCannotBeUsedEndBeforeAnythingIsSent) {
  struct Case {
    std::string request;
    const char* code;
    std::string message;  // empty: any message
  };
  const Case cases[] = {
      {"not json", "-1", kGbkNotJson},
      {"", "-1", kGbkNotJson},
      // 入参数报文不是JSON对象, 入参数data不是JSON对象, 入参数extra不是JSON对象, 入参数transType不是字符串
      {"[1]", "-1", "\xc8\xeb\xb2\xce\xca\xfd\xb1\xa8\xce\xc4\xb2\xbb\xca\xc7JSON\xb6\xd4\xcf\xf3"},
      {"{\"data\":[]}", "-1", "\xc8\xeb\xb2\xce\xca\xfd" "data\xb2\xbb\xca\xc7JSON\xb6\xd4\xcf\xf3"},
      {"{\"extra\":\"x\"}", "-1", "\xc8\xeb\xb2\xce\xca\xfd" "extra\xb2\xbb\xca\xc7JSON\xb6\xd4\xcf\xf3"},
      {"{\"transType\":5,\"data\":{\"QrMode\":1}}", "-1",
       "\xc8\xeb\xb2\xce\xca\xfdtransType\xb2\xbb\xca\xc7\xd7\xd6\xb7\xfb\xb4\xae"},
      // Escapes that spell no Unicode text: a surrogate without its pair, alone, before another escape or
      // text, or a low one first; in a member name too.
      {"{\"data\":{\"QrMode\":1,\"s\":\"\\udc00\"}}", "-1", kGbkNotUnicode},
      {"{\"data\":{\"QrMode\":1,\"s\":\"\\ud800\"}}", "-1", kGbkNotUnicode},
      {"{\"data\":{\"QrMode\":1,\"s\":\"\\ud800\\u0041\"}}", "-1", kGbkNotUnicode},
      {"{\"data\":{\"QrMode\":1,\"s\":\"\\uD800\\uD800\\uDC00\"}}", "-1", kGbkNotUnicode},
      {"{\"data\":{\"QrMode\":1,\"s\":\"\\ud800x\"}}", "-1", kGbkNotUnicode},
      {"{\"data\":{\"QrMode\":1,\"s\":\"\\ud800\\\\udc00\"}}", "-1", kGbkNotUnicode},
      {"{\"data\":{\"QrMode\":1,\"s\":\"\\ude00\\ud83d\"}}", "-1", kGbkNotUnicode},
      {"{\"data\":{\"QrMode\":1},\"\\udfff\":1}", "-1", kGbkNotUnicode},
      // A NUL inside a text would end it there: the gateway would get less than the host sent.
      {"{\"data\":{\"QrMode\":1,\"s\":\"a\\u0000b\"}}", "-1", kGbkNotJson},
      {"{\"data\":{\"QrMode\":1},\"extra\":{\"list\":[\"ok\",\"\\u0000\"]}}", "-1", kGbkNotJson},
      // No QrMode: the scan runs; this build's scan gives no text, which is not 28 characters.
      {"{\"data\":{}}", "-2", kGbkBadScan},
      {"{\"data\":{\"QrMode\":null}}", "-2", kGbkBadScan},
      {"null", "-2", kGbkBadScan},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(c.request), c.code) << c.request;
    const std::string expectedStart = std::string("{\"code\":") + c.code + ",\"codeMessage\":";
    EXPECT_EQ(result().compare(0, expectedStart.size(), expectedStart), 0) << result();
    if (!c.message.empty()) EXPECT_EQ(result(), expectedStart + "\"" + c.message + "\"}");
  }
  EXPECT_TRUE(gateway_.bodies().empty());
}

TEST_F(TransactionTest, MissingOrMalformedSettingsEndWithMinusSix) {
  const std::string expected =
      "{\"code\":-6,\"codeMessage\":\"" +
      std::string("\xd3\xa6\xd3\xc3\xb1\xea\xca\xb6\xbb\xf2\xd3\xa6\xd3\xc3\xc3\xdc\xd4\xbf\xce\xb4\xc5\xe4\xd6\xc3"
                  "\xbb\xf2\xb8\xf1\xca\xbd\xb4\xed\xce\xf3") +
      "\"}";
  // Each case spoils one setting and leaves the other good, so either one alone must be enough to
  // refuse the call. The faults are a missing value, the wrong letter case, a length one off, and
  // a G among the hex digits.
  const struct { const char* id; const char* key; } cases[] = {
      {nullptr, kDemoAppKey},
      {kDemoAppId, nullptr},
      {"demo0000000000000000000000000001", kDemoAppKey},  // lower case
      {kDemoAppId, "00112233445566778899aabbccddeeff"},
      {kDemoAppId, "00112233445566778899AABBCCDDEEF"},  // 31 digits
      {"DEMO00000000000000000000000000012", kDemoAppKey},
      {kDemoAppId, "00112233445566778899AABBCCDDEEFG"},
  };
  for (const auto& c : cases) {
    // Declared inside the loop, so each pair of settings ends with its own pass.
    ScopedSetting id("LUMORA_APP_ID", c.id), key("LUMORA_APP_KEY", c.key);
    EXPECT_EQ(Call("{\"data\":{\"QrMode\":1}}"), "-6");
    EXPECT_EQ(result(), expected);
  }
  EXPECT_TRUE(gateway_.bodies().empty());
}

// A code page the module cannot convert would make the narrow entries answer in UTF-8 unnoticed: the call is
// refused, in a text that names the setting. The module's other names of code page 936 and iconv's names hold,
// and the UTF-8 entry, which speaks UTF-8 whatever the setting, is not concerned.
TEST_F(TransactionTest, ACodePageSetThatTheModuleCannotConvertEndsWithMinusSix) {
  const std::string refused = "{\"code\":-6,\"codeMessage\":\"LUMORA_CODEPAGE\xe8\xae\xbe\xe7\xbd\xae\xe7\x9a\x84"
                              "\xe4\xbb\xa3\xe7\xa0\x81\xe9\xa1\xb5\xe6\x97\xa0\xe6\xb3\x95\xe8\xaf\x86\xe5\x88\xab\"}";
  gateway_.AnswerWith("{\"code\":1}");
  const struct {
    const char* page;
    const char* code;
  } cases[] = {
      {"NOSUCH", "-6"}, {"UTF-9", "-6"}, {"CP_936", "-5"}, {"windows-936", "-5"}, {"utf_8", "-5"},
      {"ISO-8859-1", "-5"}, {"GB18030", "-5"}, {"", "-5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const ScopedSetting page("LUMORA_CODEPAGE", c.page);
    const std::size_t sent = gateway_.bodies().size();
    EXPECT_EQ(Call("{\"data\":{\"QrMode\":1}}"), c.code);
    result_.assign(4096, '\x7f');
    EXPECT_STREQ(LumoraTransEx(gateway_.url().c_str(), "{\"data\":{\"QrMode\":1}}", result_.data(), result_.size()),
                 c.code);
    if (std::strcmp(c.code, "-6") == 0) {
      EXPECT_EQ(result(), refused);
      EXPECT_EQ(gateway_.bodies().size(), sent) << "nothing is sent";
    }
    EXPECT_STREQ(LumoraTransUtf8(gateway_.url().c_str(), "{\"data\":{\"QrMode\":1}}", result_.data(), result_.size()),
                 "-5");
  }
}

TEST_F(TransactionTest, UrlsAreCopiedWithTheirNulAndTooLongOnesRefused) {
  gateway_.AnswerWith("{\"code\":1}");
  // The long URL goes first, so that the shorter one after it would show any leftover characters
  // in g_szGatewayUrl if its NUL were not copied. The gateway's code 1 makes -5 the sign that a
  // call got through.
  EXPECT_EQ(Call("{\"data\":{\"QrMode\":1}}", gateway_.url() + "?padding=" + std::string(300, 'p')), "-5");
  EXPECT_EQ(Call("{\"data\":{\"QrMode\":1}}"), "-5");
  EXPECT_EQ(std::string(g_szGatewayUrl), gateway_.url()) << "a shorter URL reads back alone";

  std::string url = gateway_.url() + "?";
  // Fills the URL up to exactly 511 bytes, which with the NUL makes 512. The subtraction is
  // unsigned, so the gateway's own URL must be shorter than that.
  url += std::string(511 - url.size(), 'p');
  EXPECT_EQ(Call("{\"data\":{\"QrMode\":1}}", url), "-5") << "511 bytes fit";
  EXPECT_EQ(Call("{\"data\":{\"QrMode\":1}}", url + "p"), "-6");
  // Three calls ended with -5 and reached the gateway; the one with 512 characters was refused
  // before sending.
  EXPECT_EQ(gateway_.bodies().size(), 3u);
}

TEST_F(TransactionTest, TransportFailuresEndWithMinusThreeAndTheirText) {
  const RefusingLoopbackPort refusing;
  EXPECT_EQ(Call("{\"data\":{\"QrMode\":1}}", refusing.url()), "-3");
  // The host sees the module's own -3 here, not libcurl's number for a refused connection.
  EXPECT_EQ(result(), "{\"code\":-3,\"codeMessage\":\"" + kGbkNoConnect + "\"}");
}

TEST_F(TransactionTest, TextsTravelInUtf8AndComeBackInTheCodePage) {
  // The gateway needs no key for this: it returns the sealed text unopened, and the module can
  // open it because requests and answers are sealed under the same key.
  gateway_.Answer([](const std::string& body, httplib::Response& response) {
    // Echo the opened request data back as the answer data.
    Json::Value envelope;
    ParseJson(body.c_str(), envelope);
    response.set_content("{\"code\":0,\"encData\":\"" + envelope["encData"].asString() + "\",\"note\":\"" +
                             "\xe5\xbc\xa0\xe4\xb8\x89" + "\"}",
                         "application/json");
  });
  EXPECT_EQ(Call("{\"orgName\":\"" + kGbkZhangSan + "\",\"data\":{\"QrMode\":1,\"name\":\"" + kGbkZhangSan +
                 "\"}}"),
            "0000");
  const std::string body = gateway_.bodies().at(0);
  // This name stands outside the sealed data, so its UTF-8 bytes can be looked for directly in the
  // body.
  EXPECT_NE(body.find("\"orgName\":\"\xe5\xbc\xa0\xe4\xb8\x89\""), std::string::npos) << "the envelope is UTF-8";
  // The data shows the termIp that the module had added to the request, which proves it is the
  // sent text that came back. The unknown member note is kept and converted to GBK like the rest.
  EXPECT_EQ(result(), "{\"code\":0,\"codeMessage\":\"" + kGbkSucceeded + "\",\"data\":{\"QrMode\":1,\"name\":\"" +
                          kGbkZhangSan + "\",\"termIp\":\"" + Terminal("ip") + "\"},\"extra\":[null],\"note\":\"" +
                          kGbkZhangSan + "\"}");
}

TEST_F(TransactionTest, OpenedTextsKeepTheirFormInTheResult) {
  const struct { const char* data; const char* written; } cases[] = {
      {"line1\nline2", "\"line1\\u000Aline2\""},  // not JSON in the module's form: quoted
      {"plain", "\"plain\""},
      {"[1,{\"x\":\"y\"}]", "[1,{\"x\":\"y\"}]"},
  };
  for (const auto& c : cases) {
    gateway_.AnswerWith("{\"code\":0,\"encData\":\"{ENC}\"}", c.data);
    EXPECT_EQ(Call("{\"data\":{\"QrMode\":1}}"), "0000");
    EXPECT_EQ(result(), std::string("{\"code\":0,\"codeMessage\":\"") + kGbkSucceeded + "\",\"data\":" + c.written +
                            ",\"extra\":[null]}");
  }
  // Sealed under another key: the pad is not PKCS#7, so the answer is malformed.
  gateway_.AnswerWith("{\"code\":0,\"encData\":\"00112233445566778899AABBCCDDEEFF\"}");
  EXPECT_EQ(Call("{\"data\":{\"QrMode\":1}}"), "-4");
}

TEST_F(TransactionTest, TheReturnedTextKeepsItsCallsCodeAndTheBufferTheLatest) {
  gateway_.AnswerWith("{\"code\":0}");
  // Keeps the pointer itself and not a copy, since the test is about what it points to after a
  // later call.
  const char* first = LumoraTrans(gateway_.url().c_str(), "{\"data\":{\"QrMode\":1}}",
                                  (result_.assign(4096, 0), result_.data()));
  EXPECT_STREQ(first, "0000");
  LumoraTrans(gateway_.url().c_str(), "nope", result_.data());
  EXPECT_STREQ(first, "0000");
  EXPECT_STREQ(g_szResultCode, "-1");
  // "-1" and its NUL fill the first three bytes. The "0000" of the call before also used the
  // fourth, so a code copied without clearing the rest would leave a '0' at index 3.
  for (std::size_t i = 3; i < kResultCodeSize; ++i) EXPECT_EQ(g_szResultCode[i], '\0');
}

TEST_F(TransactionTest, ExtendedCallNeverWritesPastTheGivenSize) {
  const std::string message(100, 'm');
  gateway_.AnswerWith("{\"code\":7,\"message\":\"" + message + "\"}");
  const std::string full = "{\"code\":7,\"codeMessage\":\"" + message + "\"}";
  const std::string tooSmall = "{\"code\":-6,\"codeMessage\":\"\xbd\xe1\xb9\xfb\xbb\xba\xb3\xe5\xc7\xf8\xb9\xfd\xd0\xa1\"}";
  // The full text is 127 bytes, so 128 hold it with its NUL and 127 do not. The shorter error text
  // is 42 bytes: it needs 43, and below that only an empty text is left. The code is returned in
  // every case, so the host learns of the failure even without a text.
  const struct { std::size_t size; const char* code; std::string text; } cases[] = {
      {full.size() + 1, "-5", full},
      {full.size(), "-6", tooSmall},
      {tooSmall.size() + 1, "-6", tooSmall},
      {tooSmall.size(), "-6", ""},
      {1, "-6", ""},
  };
  for (const auto& c : cases) {
    // Eight marked bytes follow the size that the call is told, so a write past the end changes a
    // mark instead of foreign memory.
    std::vector<char> buffer(c.size + 8, '#');
    EXPECT_STREQ(LumoraTransEx(gateway_.url().c_str(), "{\"data\":{\"QrMode\":1}}", buffer.data(), c.size), c.code);
    EXPECT_EQ(std::string(buffer.data()), c.text) << c.size;
    for (std::size_t i = c.size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '#') << "written past " << c.size;
  }
  std::vector<char> untouched(4, '#');
  // With size 0 there is no room even for a NUL, so the buffer must stay as it was.
  EXPECT_STREQ(LumoraTransEx(gateway_.url().c_str(), "{\"data\":{\"QrMode\":1}}", untouched.data(), 0), "-6");
  EXPECT_EQ(untouched[0], '#');
  EXPECT_STREQ(LumoraTrans(gateway_.url().c_str(), nullptr, nullptr), "-1") << "null arguments do not crash";
}

TEST_F(TransactionTest, ACallNestedInsideACallInProgressIsRefused) {
  gateway_.AnswerWith("{\"code\":0}");
  {
    ThreadCall inProgress;  // as while the scan window's loop runs the host's own messages
    std::strcpy(g_szGatewayUrl, "http://in-progress.example/");
    EXPECT_EQ(Call("{\"data\":{\"QrMode\":1}}"), "-6");
    EXPECT_EQ(result(), "{\"code\":-6,\"codeMessage\":\"\xc9\xcf\xd2\xbb\xb1\xca\xbd\xbb\xd2\xd7\xc9\xd0\xce\xb4\xbd\xe1\xca\xf8\"}");
    EXPECT_STREQ(g_szGatewayUrl, "http://in-progress.example/") << "the call in progress keeps its URL";
  }
  EXPECT_TRUE(gateway_.bodies().empty());
  EXPECT_EQ(Call("{\"data\":{\"QrMode\":1}}"), "0000") << "once it has ended, calls run again";
}

TEST_F(TransactionTest, OverlappingCallsFromSeveralThreadsEachGetTheirOwnResult) {
  gateway_.Answer([](const std::string& body, httplib::Response& response) {
    Json::Value envelope;
    ParseJson(body.c_str(), envelope);
    response.set_content("{\"code\":0,\"encData\":\"" + envelope["encData"].asString() + "\"}", "application/json");
  });
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        std::vector<char> buffer(4096, 0);
        const std::string tag = std::to_string(t * 100 + i);
        const std::string code = LumoraTrans(gateway_.url().c_str(),
                                             ("{\"data\":{\"QrMode\":1,\"tag\":\"" + tag + "\"}}").c_str(),
                                             buffer.data());
        if (code != "0000" || std::string(buffer.data()).find("\"tag\":\"" + tag + "\"") == std::string::npos) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
