// double_byte_call_test.cpp: whole calls with GBK characters whose second byte is 0x5C or "}" (JSON syntax in
// ASCII): the envelope and the sealed data the gateway reads, the answer the module parses, the result the host
// reads back byte by byte, and the round trip host -> gateway -> host.
#include <gtest/gtest.h>

#include <httplib.h>

#include <string>

#include "envelope/json_rules.h"
#include "host/codepage.h"
#include "tests/support/fake_gateway.h"
#include "tests/support/test_support.h"

namespace {

const std::string kGbkCheng = "\xd5\x5c";     // 誠: second byte 0x5C
const std::string kUtf8Cheng = "\xe8\xaa\xa0";
const std::string kGbkAi = "\xb0\x7d";        // 皚: second byte "}"
const std::string kUtf8Ai = "\xe7\x9a\x9a";
const std::string kGbkPrivate = "\xaa\xa1";   // U+E000, the first user-defined character
const std::string kUtf8Private = "\xee\x80\x80";

class DoubleByteCallTest : public CallTest {
 protected:
  // The gateway seals the opened request data back as the answer data, with `message` and `note` as given.
  void EchoWith(const std::string& utf8Note) {
    gateway_.Answer([utf8Note](const std::string& body, httplib::Response& response) {
      Json::Value envelope;
      ParseJson(body.c_str(), envelope);
      response.set_content("{\"code\":0,\"encData\":\"" + Seal(Open(envelope["encData"].asString())) +
                               "\",\"note\":\"" + utf8Note + "\",\"" + utf8Note + "\":1}",
                           "application/json");
    });
  }
};

TEST_F(DoubleByteCallTest, TheGatewayReadsJsonWhateverTheSecondBytes) {
  EchoWith("n");
  // The host escapes the second byte 0x5C as "\\" in its request, as a byte-oriented JSON writer does.
  const std::string hostName = "\xd5\\\\" + kGbkAi + kGbkPrivate;  // 誠皚 U+E000, as the host writes it
  const std::string name = kGbkCheng + kGbkAi + kGbkPrivate;       // the bytes the host means
  ASSERT_EQ(Call("{\"orgName\":\"" + hostName + "\",\"data\":{\"QrMode\":1,\"name\":\"" + hostName +
                 "\",\"list\":[{\"a\":\"" + kGbkAi + "&{\"}]}}"),
            "0000");
  const std::string body = gateway_.bodies().at(0);
  Json::Value envelope;
  ASSERT_TRUE(ParseJson(body.c_str(), envelope) && envelope.isObject()) << body;
  EXPECT_EQ(envelope["orgName"].asString(), kUtf8Cheng + kUtf8Ai + kUtf8Private);
  // The sealed data as the gateway opens it, in UTF-8 (the test's Open gives GBK): JSON, and "&{" after 皚
  // untouched (its "}" is no brace).
  const std::string sealed = AnsiToUtf8(Open(envelope["encData"].asString()));
  Json::Value data;
  ASSERT_TRUE(ParseJson(sealed.c_str(), data)) << sealed;
  EXPECT_EQ(data["name"].asString(), kUtf8Cheng + kUtf8Ai + kUtf8Private);
  EXPECT_EQ(data["list"][0]["a"].asString(), kUtf8Ai + "&{");

  // The result, read as the host reads it: JsonCpp over the GBK bytes.
  Json::Value result;
  ASSERT_TRUE(ParseJson(this->result().c_str(), result)) << this->result();
  EXPECT_EQ(result["data"]["name"].asString(), name) << "the round trip gives back the host's bytes";
  EXPECT_EQ(result["data"]["list"][0]["a"].asString(), kGbkAi + "&{");
}

TEST_F(DoubleByteCallTest, AnswersAreParsedAsTheUtf8TheyAre) {
  // Each answer is valid UTF-8 JSON; in GBK the second byte 0x5C would escape the quote after it.
  struct Case { std::string answer; const char* code; std::string result; };
  const Case cases[] = {
      {"{\"code\":1001,\"message\":\"" + kUtf8Cheng + "\"}", "-5",
       "{\"code\":1001,\"codeMessage\":\"\xd5\\\\\"}"},
      // A real backslash too: the module's unquoted form would not be JSON, so the standard quoted form.
      {"{\"code\":7,\"message\":\"" + kUtf8Ai + "\\\\" + kUtf8Cheng + "\"}", "-5",
       "{\"code\":7,\"codeMessage\":\"" + kGbkAi + "\\\\\xd5\\\\\"}"},
      {"{\"code\":1,\"message\":\"\\u8aa0\"}", "-5", "{\"code\":1,\"codeMessage\":\"\xd5\\\\\"}"},
  };
  for (const Case& c : cases) {
    gateway_.AnswerWith(c.answer);
    EXPECT_EQ(Call("{\"data\":{\"QrMode\":1}}"), c.code) << c.answer;
    EXPECT_EQ(result(), c.result) << c.answer;
  }
}

TEST_F(DoubleByteCallTest, TheSuccessResultCarriesTheAnswersTextsForTheHostsReader) {
  EchoWith(kUtf8Cheng + kUtf8Private);
  ASSERT_EQ(Call("{\"data\":{\"QrMode\":1}}"), "0000") << result();
  const std::string note = kGbkCheng + kGbkPrivate;
  // Member names and values: quoted, the second byte 0x5C escaped.
  EXPECT_NE(result().find("\"note\":\"\xd5\\\\" + kGbkPrivate + "\""), std::string::npos) << result();
  EXPECT_NE(result().find("\"\xd5\\\\" + kGbkPrivate + "\":1"), std::string::npos) << result();
  Json::Value read;
  ASSERT_TRUE(ParseJson(result().c_str(), read)) << result();
  EXPECT_EQ(read["note"].asString(), note);
  EXPECT_EQ(read[note].asInt(), 1);
}

}  // namespace
