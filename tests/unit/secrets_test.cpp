// secrets_test.cpp: the application key and the data key never leave the module: no log file, no
// envelope and no result of any outcome holds either of them, nor the 16 characters that make
// either an SM4 key, in upper or lower case.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/support/fake_gateway.h"
#include "host/platform.h"
#include "tests/support/test_support.h"

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The key texts and their first 16 characters (all that SM4 takes), in both cases.
std::vector<std::string> SecretTexts() {
  std::vector<std::string> secrets;
  for (const std::string key : {std::string(kDemoAppKey), std::string(kDemoDataKey)}) {
    for (const std::string& text : {key, key.substr(0, 16)}) {
      secrets.push_back(text);
      secrets.push_back(Lower(text));
    }
  }
  return secrets;
}

void ExpectNoSecret(const std::string& where, const std::string& text) {
  for (const std::string& secret : SecretTexts()) {
    EXPECT_EQ(text.find(secret), std::string::npos) << where << " holds " << secret;
  }
}

// The contents of every file in the test program's log folder.
std::vector<std::pair<std::string, std::string>> LogFiles() {
  std::vector<std::pair<std::string, std::string>> files;
  const std::string folder = TestLogFolder();
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') files.emplace_back(entry->d_name, ReadFileBytes(folder + entry->d_name));
    }
    closedir(dir);
  }
  return files;
}

class SecretsTest : public CallTest {
 protected:
  ScopedSetting display_{"DISPLAY", nullptr};  // a request without QrMode ends at the scan with -2
};

struct Outcome {
  const char* name;
  std::string request;
  std::string answer;  // "": the default gateway
  std::string url;     // "": the fake gateway
  const char* code;
};

TEST_F(SecretsTest, NoOutcomeShowsAKeyInTheLogTheEnvelopeOrTheResult) {
  const RefusingLoopbackPort refusing;
  const std::string unreachable = refusing.url();
  const std::string query = "{\"transType\":\"ec.query\",\"data\":{\"QrMode\":1,\"name\":\"" + kGbkZhangSan + "\"}}";
  const Outcome outcomes[] = {
      {"success", query, "{\"code\":0,\"encData\":\"{ENC}\",\"extra\":{\"k\":\"v\"}}", "", "0000"},
      {"refusal", query, "{\"code\":1001,\"message\":\"no\"}", "", "-5"},
      {"bad answer", query, "not json", "", "-4"},
      {"no connection", query, "", unreachable, "-3"},
      {"no scan", "{\"data\":{}}", "", "", "-2"},
      {"bad request", "not json", "", "", "-1"},
      {"URL too long", query, "", gateway_.url() + "?" + std::string(600, 'p'), "-6"},
  };
  for (const Outcome& o : outcomes) {
    SCOPED_TRACE(o.name);
    gateway_.AnswerWith(o.answer.empty() ? "{\"code\":0,\"encData\":\"{ENC}\"}" : o.answer, "{\"opened\":1}");
    EXPECT_EQ(Call(o.request, o.url), o.code);
    ExpectNoSecret(std::string("the result of ") + o.name, result());
  }
  {
    // Settings that look like the key but are refused must not be echoed either.
    ScopedSetting key("LUMORA_APP_KEY", Lower(kDemoAppKey).c_str());
    EXPECT_EQ(Call(query), "-6");
    ExpectNoSecret("the result of a refused key", result());
  }
  std::vector<char> small(8, '\0');
  EXPECT_STREQ(LumoraTransEx(gateway_.url().c_str(), query.c_str(), small.data(), small.size()), "-6");

  const std::vector<std::string> bodies = gateway_.bodies();
  EXPECT_GE(bodies.size(), 4u);
  for (const std::string& body : bodies) {
    ExpectNoSecret("an envelope", body);
    EXPECT_EQ(body.find(kDemoAppId), std::string::npos) << "the application identifier is sent to nobody";
  }
  const auto files = LogFiles();
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) ExpectNoSecret("the log file " + file.first, file.second);
}

}  // namespace
