// hardening_win_test.cpp: Lumora.dll as a careless host meets it, without a gateway: the returned code text
// belongs to its call, a NULL URL is a transport failure with libcurl's text, a request whose member
// name holds a NUL is refused before anything is sent (to a port where nobody listens), and so is one of the
// Unicode entries that is no Unicode text (a UTF-16 surrogate without its pair); the wide entry's buffer rule.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "lumora.h"

namespace {

// The module's texts in the ANSI code page 936 (the tests run with it).
const std::string kGbkNotJson = "\xc8\xeb\xb2\xce\xca\xfd\xb1\xa8\xce\xc4\xb7\xc7JSON\xb8\xf1\xca\xbd";
// The texts of the Unicode entries: 入参数报文含无效的字符编码, 结果缓冲区过小.
const wchar_t kWideNotUnicode[] = L"\u5165\u53c2\u6570\u62a5\u6587\u542b\u65e0\u6548\u7684\u5b57\u7b26\u7f16\u7801";
const std::string kUtf8NotUnicode = "\xe5\x85\xa5\xe5\x8f\x82\xe6\x95\xb0\xe6\x8a\xa5\xe6\x96\x87\xe5\x90\xab\xe6\x97\xa0"
                                    "\xe6\x95\x88\xe7\x9a\x84\xe5\xad\x97\xe7\xac\xa6\xe7\xbc\x96\xe7\xa0\x81";
const wchar_t kWideTooSmall[] = L"\u7ed3\u679c\u7f13\u51b2\u533a\u8fc7\u5c0f";

class HardeningWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEnvironmentVariableA("LUMORA_APP_ID", "DEMO0000000000000000000000000001");
    SetEnvironmentVariableA("LUMORA_APP_KEY", "00112233445566778899AABBCCDDEEFF");
    SetEnvironmentVariableA("LUMORA_CA_BUNDLE", nullptr);
    result_.assign(1 << 16, '\0');
  }
  std::string result() const { return result_.data(); }
  std::vector<char> result_;
};

// Port 9 on 127.0.0.1: nobody listens there in the test prefix.
constexpr const char* kClosedUrl = "http://127.0.0.1:9/";

TEST_F(HardeningWinTest, TheReturnedTextKeepsItsCallsCode) {
  const char* refused = LumoraTrans(kClosedUrl, "not JSON", result_.data());
  SetEnvironmentVariableA("LUMORA_APP_ID", nullptr);
  const char* unset = LumoraTrans(kClosedUrl, "{}", result_.data());
  EXPECT_STREQ(refused, "-1");
  EXPECT_STREQ(unset, "-6");
  SetEnvironmentVariableA("LUMORA_APP_ID", "DEMO0000000000000000000000000001");
  const char* extended = LumoraTransEx(kClosedUrl, "not JSON", result_.data(), result_.size());
  SetEnvironmentVariableA("LUMORA_APP_ID", nullptr);
  EXPECT_STREQ(LumoraTransEx(kClosedUrl, "{}", result_.data(), result_.size()), "-6");
  EXPECT_STREQ(extended, "-1");
}

TEST_F(HardeningWinTest, ANullUrlIsATransportFailureWithLibcurlsText) {
  EXPECT_STREQ(LumoraTrans(nullptr, "{\"data\":{\"QrMode\":1}}", result_.data()), "-3");
  EXPECT_EQ(result(), "{\"code\":-3,\"codeMessage\":\"URL using bad/illegal format or missing URL\"}");
}

TEST_F(HardeningWinTest, AMemberNameWithANulIsRefusedBeforeSending) {
  for (const char* request : {"{\"appId\\u0000\":\"HOST\",\"data\":{\"QrMode\":1}}",
                              "{\"data\":{\"QrMode\":1,\"a\":[{\"b\\u0000\":1}]}}"}) {
    EXPECT_STREQ(LumoraTrans(kClosedUrl, request, result_.data()), "-1") << request;
    EXPECT_EQ(result(), "{\"code\":-1,\"codeMessage\":\"" + kGbkNotJson + "\"}") << request;
  }
}

TEST_F(HardeningWinTest, TheUnicodeEntriesRefuseTextThatIsNoUnicode) {
  std::vector<wchar_t> wide(1 << 16, L'\x7f');
  // A high surrogate alone, and a low one before a high one: neither is a character.
  for (const wchar_t* request : {L"{\"data\":{\"QrMode\":1,\"n\":\"\xd800\"}}", L"{\"data\":{\"QrMode\":1,\"n\":\"\xdc00\xd800\"}}"}) {
    EXPECT_STREQ(LumoraTransW(L"http://127.0.0.1:9/", request, wide.data(), wide.size()), L"-1");
    EXPECT_EQ(std::wstring(wide.data()), std::wstring(L"{\"code\":-1,\"codeMessage\":\"") + kWideNotUnicode + L"\"}");
  }
  // GBK bytes are no UTF-8.
  EXPECT_STREQ(LumoraTransUtf8(kClosedUrl, "{\"data\":{\"QrMode\":1,\"n\":\"\xd5\xc5\"}}", result_.data(), result_.size()),
               "-1");
  EXPECT_EQ(result(), "{\"code\":-1,\"codeMessage\":\"" + kUtf8NotUnicode + "\"}");
  // The ANSI entries keep their code page: the same bytes are GBK text there (and nobody listens).
  EXPECT_STREQ(LumoraTrans(kClosedUrl, "{\"data\":{\"QrMode\":1,\"n\":\"\xd5\xc5\"}}", result_.data()), "-3");
}

// Escapes that spell no Unicode text, and a NUL inside a text, are refused on every entry before anything is sent
// (nobody listens at the URL: a request let through would end with -3); a valid pair is not.
TEST_F(HardeningWinTest, EveryEntryRefusesEscapesOfASurrogateWithoutItsPairAndANulInAText) {
  const std::wstring wideNotJson = L"\u5165\u53c2\u6570\u62a5\u6587\u975eJSON\u683c\u5f0f";  // 入参数报文非JSON格式
  const std::string utf8NotJson = "\xe5\x85\xa5\xe5\x8f\x82\xe6\x95\xb0\xe6\x8a\xa5\xe6\x96\x87\xe9\x9d\x9e"
                                  "JSON\xe6\xa0\xbc\xe5\xbc\x8f";
  const std::string kGbkNotUnicode =
      "\xc8\xeb\xb2\xce\xca\xfd\xb1\xa8\xce\xc4\xba\xac\xce\xde\xd0\xa7\xb5\xc4\xd7\xd6\xb7\xfb\xb1\xe0\xc2\xeb";
  const struct {
    const char* request;
    const char* code;
    bool notUnicode;  // refused as no Unicode text; else as no JSON (when refused)
  } cases[] = {
      {"{\"data\":{\"QrMode\":1,\"n\":\"\\udc00\"}}", "-1", true},
      {"{\"data\":{\"QrMode\":1,\"n\":\"\\ud800\"}}", "-1", true},
      {"{\"data\":{\"QrMode\":1,\"n\":\"\\ud800\\u0041\"}}", "-1", true},
      {"{\"data\":{\"QrMode\":1,\"n\":\"a\\u0000b\"}}", "-1", false},
      {"{\"data\":{\"QrMode\":1,\"n\":\"\\ud83d\\ude00\"}}", "-3", false},
  };
  std::vector<wchar_t> wide(1 << 16, L'\x7f');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const bool refused = std::string(c.code) == "-1";
    EXPECT_STREQ(LumoraTrans(kClosedUrl, c.request, result_.data()), c.code);
    if (refused) EXPECT_EQ(result(), "{\"code\":-1,\"codeMessage\":\"" + (c.notUnicode ? kGbkNotUnicode : kGbkNotJson) + "\"}");
    EXPECT_STREQ(LumoraTransEx(kClosedUrl, c.request, result_.data(), result_.size()), c.code);
    EXPECT_STREQ(LumoraTransUtf8(kClosedUrl, c.request, result_.data(), result_.size()), c.code);
    if (refused) {
      EXPECT_EQ(result(), "{\"code\":-1,\"codeMessage\":\"" + (c.notUnicode ? kUtf8NotUnicode : utf8NotJson) + "\"}");
    }
    const std::wstring request(c.request, c.request + std::strlen(c.request));  // ASCII
    EXPECT_STREQ(LumoraTransW(L"http://127.0.0.1:9/", request.c_str(), wide.data(), wide.size()),
                 std::wstring(c.code, c.code + std::strlen(c.code)).c_str());
    if (refused) {
      EXPECT_EQ(std::wstring(wide.data()),
                std::wstring(L"{\"code\":-1,\"codeMessage\":\"") + (c.notUnicode ? kWideNotUnicode : wideNotJson) + L"\"}");
    }
  }
}

// A CA file that is no regular file is never opened by libcurl (which would wait on a FIFO or read a device
// without end), and concerns TLS alone: a plain http exchange goes on as without it (nobody listens: -3, the
// connection's text). The https cases are tests/win/tls_check_win.sh's.
TEST_F(HardeningWinTest, ACaFileThatIsNoRegularFileLeavesPlainHttpAlone) {
  char folder[MAX_PATH] = {};
  ASSERT_GT(GetTempPathA(sizeof folder, folder), 0u);
  const std::string noConnection = "\xb7\xfe\xce\xf1\xc6\xf7\xc1\xac\xbd\xd3\xca\xa7\xb0\xdc\xa1\xa3";  // 服务器连接失败。
  for (const char* bundle : {static_cast<const char*>(folder), "NUL", "CONIN$"}) {
    SCOPED_TRACE(bundle);
    SetEnvironmentVariableA("LUMORA_CA_BUNDLE", bundle);
    EXPECT_STREQ(LumoraTrans(kClosedUrl, "{\"data\":{\"QrMode\":1}}", result_.data()), "-3");
    EXPECT_EQ(result(), "{\"code\":-3,\"codeMessage\":\"" + noConnection + "\"}");
  }
  SetEnvironmentVariableA("LUMORA_CA_BUNDLE", nullptr);
}

TEST_F(HardeningWinTest, TheWideEntryCountsItsBufferInUnitsAndCopesWithNull) {
  std::vector<wchar_t> wide(64, L'\x7f');
  SetEnvironmentVariableA("LUMORA_APP_ID", nullptr);  // -6 at once, with a message of its own
  EXPECT_STREQ(LumoraTransW(L"http://127.0.0.1:9/", L"{}", wide.data(), wide.size()), L"-6");
  const std::wstring written = wide.data();
  ASSERT_EQ(written.compare(0, 11, L"{\"code\":-6,"), 0);
  // Room for the result and its NUL, and one unit less: then the shorter failure (36 units with its NUL).
  wide.assign(written.size() + 1, L'\x7f');
  EXPECT_STREQ(LumoraTransW(L"http://127.0.0.1:9/", L"{}", wide.data(), wide.size()), L"-6");
  EXPECT_EQ(std::wstring(wide.data()), written);
  wide.assign(written.size(), L'\x7f');
  EXPECT_STREQ(LumoraTransW(L"http://127.0.0.1:9/", L"{}", wide.data(), wide.size()), L"-6");
  EXPECT_EQ(std::wstring(wide.data()), std::wstring(L"{\"code\":-6,\"codeMessage\":\"") + kWideTooSmall + L"\"}");
  wide.assign(8, L'\x7f');
  EXPECT_STREQ(LumoraTransW(L"http://127.0.0.1:9/", L"{}", wide.data(), wide.size()), L"-6");
  EXPECT_EQ(wide[0], L'\0');
  EXPECT_EQ(wide[1], L'\x7f') << "nothing written past the buffer's first unit";
  EXPECT_STREQ(LumoraTransW(L"http://127.0.0.1:9/", L"{}", nullptr, 0), L"-6");
  SetEnvironmentVariableA("LUMORA_APP_ID", "DEMO0000000000000000000000000001");
  wide.assign(1 << 12, L'\x7f');
  EXPECT_STREQ(LumoraTransW(nullptr, L"{\"data\":{\"QrMode\":1}}", wide.data(), wide.size()), L"-3");
  EXPECT_EQ(std::wstring(wide.data()), L"{\"code\":-3,\"codeMessage\":\"URL using bad/illegal format or missing URL\"}");
  EXPECT_STREQ(LumoraTransW(L"http://127.0.0.1:9/", nullptr, wide.data(), wide.size()), L"-1");
}

}  // namespace
