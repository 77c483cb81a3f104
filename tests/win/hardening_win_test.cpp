// hardening_win_test.cpp: Lumora.dll as a careless host meets it, without a gateway: the returned code text
// belongs to its call, a NULL URL is a transport failure with libcurl's text, and a request whose member
// name holds a NUL is refused before anything is sent (to a port where nobody listens).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "lumora.h"

namespace {

// The module's texts in the ANSI code page 936 (the tests run with it).
const std::string kGbkNotJson = "\xc8\xeb\xb2\xce\xca\xfd\xb1\xa8\xce\xc4\xb7\xc7JSON\xb8\xf1\xca\xbd";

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

}  // namespace
