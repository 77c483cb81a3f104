// unicode_entry_test.cpp: LumoraTransUtf8 whatever the host's narrow code page (LUMORA_CODEPAGE GBK, unset, or a
// locale without Chinese): every character of code page 936 (the 118 whose second byte is 0x5C among them) and
// characters beyond it reach the gateway as they are, and come back in a result that a strict JSON reader (each
// name once) reads to the same values, quotes, backslashes, tabs and line breaks included. The gateway texts
// that would add members to a result, on every entry; the refusal of text that is no UTF-8; the log in UTF-8.
#include <gtest/gtest.h>

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "envelope/compact_json.h"
#include "envelope/json_rules.h"
#include "host/codepage.h"
#include "host/cp936.h"
#include "host/platform.h"
#include "host/unicode.h"
#include "tests/support/fake_gateway.h"
#include "tests/support/strict_json.h"
#include "tests/support/test_support.h"

namespace {

// Whether a character is one of the private-use area (U+E000-U+F8FF), where the code page puts its user-defined
// pairs.
bool IsPrivateUse(const std::string& utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const char32_t code = NextCodePoint(p, p + utf8.size());
  return code >= 0xE000 && code <= 0xF8FF;
}

// Every character of code page 936 in UTF-8 (all its pairs, 0x80, 0xFF), and the 118 characters whose second
// byte is 0x5C (the user-defined pairs A15C-A75C and FE5C aside), from the module's own table.
struct Cp936Characters {
  std::string all, secondBackslash;
  int secondBackslashCount = 0;
};

const Cp936Characters& Characters() {
  static const Cp936Characters characters = [] {
    Cp936Characters found;
    found.all = Cp936ToUtf8("\x80\xff");
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
      for (unsigned second = 0x40; second <= 0xFE; ++second) {
        if (second == 0x7F) continue;
        const std::string utf8 = Cp936ToUtf8({static_cast<char>(lead), static_cast<char>(second)});
        if (utf8 == "?") continue;  // no character
        found.all += utf8;
        if (second == 0x5C && !IsPrivateUse(utf8)) {
          found.secondBackslash += utf8;
          ++found.secondBackslashCount;
        }
      }
    }
    return found;
  }();
  return characters;
}

// Beyond code page 936, or beyond the Basic Multilingual Plane.
const std::string kOutside = "\xe2\x82\xac \xc3\xa9 \xed\x95\x9c \xf0\x9f\x98\x80 \xf0\xa0\x80\x80";  // € é 한 😀 𠀀
// The characters that are JSON syntax or control bytes, and two whose second byte in code page 936 is 0x5C,
// each before what a backslash would turn into an escape.
const std::string kSpecials = "q\"uote back\\slash tab\t line\nbreak \xe6\xb7\xba\n \xe8\xaa\xa0u4e2d";  // 淺 誠

// Seals UTF-8 text as the gateway does, whatever the host's code page of this thread.
std::string SealUtf8(const std::string& text) { return Seal(text, CallCodePage(HostCodePage::kUtf8)); }
std::string OpenUtf8(const std::string& sealed) { return Open(sealed, CallCodePage(HostCodePage::kUtf8)); }

// The host's narrow code page for a case: LUMORA_CODEPAGE and the locale.
struct PageSetting {
  const char* name;
  const char* codepage;
  const char* locale;
};

class Utf8EntryTest : public ::testing::TestWithParam<PageSetting> {
 protected:
  Utf8EntryTest()
      : page_("LUMORA_CODEPAGE", GetParam().codepage), all_("LC_ALL", GetParam().locale), type_("LC_CTYPE", nullptr),
        lang_("LANG", nullptr), appId_("LUMORA_APP_ID", kDemoAppId), appKey_("LUMORA_APP_KEY", kDemoAppKey) {}

  std::string Call(const std::string& request, const std::string& path = "") {
    result_.assign(1 << 22, '\x7f');
    return LumoraTransUtf8((gateway_.url() + path).c_str(), request.c_str(), result_.data(), result_.size());
  }
  // The result as a Unicode host reads it: strictly, as UTF-8.
  Json::Value Result() {
    Json::Value value;
    EXPECT_TRUE(ReadStrictly(result_.data(), value)) << result_.data();
    return value;
  }
  // Answers with `answer` as a standard writer writes it, its `encData` the sealed `data` when given.
  void AnswerWith(Json::Value answer, const Json::Value& data = Json::Value()) {
    if (!data.isNull()) answer["encData"] = SealUtf8(StandardJson(data));
    const std::string body = StandardJson(answer);
    gateway_.Answer([body](const std::string&, httplib::Response& response) {
      response.set_content(body, "application/json");
    });
  }

  ScopedSetting page_, all_, type_, lang_, appId_, appKey_;
  FakeGateway gateway_;
  std::vector<char> result_;
};

// The wide entry's conversions, run here on their own: characters beyond U+FFFF are a surrogate pair each way,
// a surrogate without its pair keeps its code (a form no UTF-8 reader takes), and malformed UTF-8 is U+FFFD.
TEST(Utf16Conversion, PairsCharactersBeyondTheBasicPlaneBothWays) {
  const struct {
    const char* what;
    std::string utf8;
    std::u16string utf16;
    bool roundTrip;  // the UTF-8 form comes back from the UTF-16 form
  } cases[] = {
      {"ASCII", "A", u"\x0041", true},
      {"two bytes", "\xc3\xa9", u"\x00e9", true},
      {"three bytes", "\xe4\xb8\xad", u"\x4e2d", true},
      {"the last below the pairs", "\xef\xbf\xbf", u"\xffff", true},
      {"the first pair", "\xf0\x90\x80\x80", {0xD800, 0xDC00}, true},
      {"a grinning face", "\xf0\x9f\x98\x80", {0xD83D, 0xDE00}, true},
      {"the last character", "\xf4\x8f\xbf\xbf", {0xDBFF, 0xDFFF}, true},
      {"between letters", "a\xf0\x9f\x98\x80" "b", {0x61, 0xD83D, 0xDE00, 0x62}, true},
      {"a stray continuation byte", "\x80", u"\xfffd", false},
      {"a cut sequence", "\xf0\x9f\x98", {0xFFFD, 0xFFFD, 0xFFFD}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t units = Utf8ToUtf16<char16_t>(c.utf8.data(), c.utf8.size(), nullptr);
    std::u16string wide(units, u'\0');
    EXPECT_EQ(Utf8ToUtf16(c.utf8.data(), c.utf8.size(), &wide[0]), units);
    EXPECT_EQ(wide, c.utf16);
    if (c.roundTrip) EXPECT_EQ(Utf16ToUtf8(c.utf16.c_str()), c.utf8);
  }
  // UTF-16 that is no Unicode text keeps each lone surrogate's code, so that the entry refuses it.
  const std::u16string lone[] = {{0xD800}, {0xDC00, 0x41}, {0xDE00, 0xD83D}, {0xD83D, 0xD83D, 0xDE00}};
  const std::string forms[] = {"\xed\xa0\x80", "\xed\xb0\x80" "A", "\xed\xb8\x80\xed\xa0\xbd",
                               "\xed\xa0\xbd\xf0\x9f\x98\x80"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Utf16ToUtf8(lone[i].c_str()), forms[i]) << i;
    EXPECT_FALSE(IsWellFormedUtf8(forms[i].data(), forms[i].size())) << i;
  }
}

TEST(Cp936Characters, TheTableHas118CharactersWhoseSecondByteIs0x5C) {
  EXPECT_EQ(Characters().secondBackslashCount, 118);
  // 誠 (D5 5C) and 淺 (9C 5C) among them.
  EXPECT_NE(Characters().secondBackslash.find("\xe8\xaa\xa0"), std::string::npos);
  EXPECT_NE(Characters().secondBackslash.find("\xe6\xb7\xba"), std::string::npos);
}

TEST_P(Utf8EntryTest, EveryCharacterReachesTheGatewayAsItIsAndComesBack) {
  Json::Value request;
  request["data"]["QrMode"] = 1;
  request["data"]["all"] = Characters().all;
  request["data"]["outside"] = kOutside;
  request["extra"]["s118"] = Characters().secondBackslash;
  request["extra"]["outside"] = kOutside;
  gateway_.Answer([](const std::string& body, httplib::Response& response) {
    Json::Value envelope;
    ReadStrictly(body, envelope);
    response.set_content("{\"code\":0,\"encData\":\"" + SealUtf8(OpenUtf8(envelope["encData"].asString())) + "\"}",
                         "application/json");
  });
  ASSERT_EQ(Call(StandardJson(request), "echo"), "0000") << result_.data();

  // The envelope and the sealed data, as the gateway reads them: JSON in UTF-8 with the host's characters.
  Json::Value envelope, sealed;
  ASSERT_TRUE(ReadStrictly(gateway_.bodies().at(0), envelope)) << gateway_.bodies().at(0);
  EXPECT_EQ(envelope["extra"]["s118"].asString(), Characters().secondBackslash);
  EXPECT_EQ(envelope["extra"]["outside"].asString(), kOutside);
  ASSERT_TRUE(ReadStrictly(OpenUtf8(envelope["encData"].asString()), sealed));
  EXPECT_EQ(sealed["all"].asString(), Characters().all);
  EXPECT_EQ(sealed["outside"].asString(), kOutside);

  const Json::Value result = Result();
  EXPECT_EQ(result["data"]["all"].asString(), Characters().all);
  EXPECT_EQ(result["data"]["outside"].asString(), kOutside);
  EXPECT_EQ(result["codeMessage"].asString(), "\xe4\xba\xa4\xe6\x98\x93\xe6\x88\x90\xe5\x8a\x9f");  // 交易成功
}

TEST_P(Utf8EntryTest, TextsWithJsonSyntaxGoOutInTheModulesFormAndComeBackAsTheyAre) {
  Json::Value request;
  request["data"]["QrMode"] = 1;
  request["data"]["note"] = kSpecials;
  AnswerWith(Json::Value(Json::objectValue));
  Call(StandardJson(request));
  // What the gateway gets is what the ANSI entries send: the module's text form (rule kept for the gateway).
  Json::Value envelope;
  ASSERT_TRUE(ReadStrictly(gateway_.bodies().at(0), envelope));
  Json::Value data = request["data"];
  data["termIp"] = envelope["extra"]["GetTermIp"];
  EXPECT_EQ(OpenUtf8(envelope["encData"].asString()), WriteCompactJson(data));

  // From the gateway, in every place of a result: the opened data, an answer member and its name, extra.
  Json::Value answer, opened;
  answer["code"] = 0;
  answer["note"] = kSpecials + Characters().secondBackslash + kOutside;
  answer[kSpecials] = kOutside;
  answer["extra"]["note"] = kSpecials;
  opened["note"] = kSpecials;
  opened["all"] = Characters().all;
  AnswerWith(answer, opened);
  ASSERT_EQ(Call("{\"data\":{\"QrMode\":1}}"), "0000") << result_.data();
  Json::Value result = Result();
  EXPECT_EQ(result["note"].asString(), kSpecials + Characters().secondBackslash + kOutside);
  EXPECT_EQ(result[kSpecials].asString(), kOutside);
  EXPECT_EQ(result["extra"][0]["note"].asString(), kSpecials);
  EXPECT_EQ(result["data"], opened);

  Json::Value refusal;
  refusal["code"] = 7;
  refusal["message"] = kSpecials + kOutside;
  AnswerWith(refusal);
  ASSERT_EQ(Call("{\"data\":{\"QrMode\":1}}"), "-5");
  result = Result();
  EXPECT_EQ(result.size(), 2u);
  EXPECT_EQ(result["code"].asInt(), 7);
  EXPECT_EQ(result["codeMessage"].asString(), kSpecials + kOutside);
}

TEST_P(Utf8EntryTest, RefusesTextThatIsNoUtf8AndSaysSoInUtf8) {
  const struct {
    const char* what;
    std::string url, request;
    const char* code;
    const char* message;
  } cases[] = {
      {"GBK bytes", "", "{\"data\":{\"QrMode\":1,\"n\":\"\xd5\xc5\"}}", "-1",
       "\xe5\x85\xa5\xe5\x8f\x82\xe6\x95\xb0\xe6\x8a\xa5\xe6\x96\x87\xe5\x90\xab\xe6\x97\xa0\xe6\x95\x88\xe7\x9a\x84"
       "\xe5\xad\x97\xe7\xac\xa6\xe7\xbc\x96\xe7\xa0\x81"},  // 入参数报文含无效的字符编码
      {"a lone surrogate", "", "{\"data\":{\"QrMode\":1,\"n\":\"\xed\xa0\x80\"}}", "-1",
       "\xe5\x85\xa5\xe5\x8f\x82\xe6\x95\xb0\xe6\x8a\xa5\xe6\x96\x87\xe5\x90\xab\xe6\x97\xa0\xe6\x95\x88\xe7\x9a\x84"
       "\xe5\xad\x97\xe7\xac\xa6\xe7\xbc\x96\xe7\xa0\x81"},
      {"an escaped lone low surrogate", "", "{\"data\":{\"QrMode\":1,\"n\":\"\\udc00\"}}", "-1",
       "\xe5\x85\xa5\xe5\x8f\x82\xe6\x95\xb0\xe6\x8a\xa5\xe6\x96\x87\xe5\x90\xab\xe6\x97\xa0\xe6\x95\x88\xe7\x9a\x84"
       "\xe5\xad\x97\xe7\xac\xa6\xe7\xbc\x96\xe7\xa0\x81"},
      {"an escaped high surrogate before a letter's escape", "", "{\"data\":{\"QrMode\":1,\"n\":\"\\ud800\\u0041\"}}",
       "-1",
       "\xe5\x85\xa5\xe5\x8f\x82\xe6\x95\xb0\xe6\x8a\xa5\xe6\x96\x87\xe5\x90\xab\xe6\x97\xa0\xe6\x95\x88\xe7\x9a\x84"
       "\xe5\xad\x97\xe7\xac\xa6\xe7\xbc\x96\xe7\xa0\x81"},
      {"a NUL inside a text", "", "{\"data\":{\"QrMode\":1,\"n\":\"a\\u0000b\"}}", "-1",
       "\xe5\x85\xa5\xe5\x8f\x82\xe6\x95\xb0\xe6\x8a\xa5\xe6\x96\x87\xe9\x9d\x9e" "JSON\xe6\xa0\xbc\xe5\xbc\x8f"},
      {"not JSON", "", "{", "-1",
       "\xe5\x85\xa5\xe5\x8f\x82\xe6\x95\xb0\xe6\x8a\xa5\xe6\x96\x87\xe9\x9d\x9e" "JSON\xe6\xa0\xbc\xe5\xbc\x8f"},
      {"a URL with a GBK byte", "\xd5\xc5", "{\"data\":{\"QrMode\":1}}", "-6",
       "\xe7\xbd\x91\xe5\x85\xb3\xe5\x9c\xb0\xe5\x9d\x80\xe5\x90\xab\xe6\x97\xa0\xe6\x95\x88\xe7\x9a\x84\xe5\xad\x97"
       "\xe7\xac\xa6\xe7\xbc\x96\xe7\xa0\x81"},  // 网关地址含无效的字符编码
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Call(c.request, c.url), c.code) << c.what;
    const Json::Value result = Result();
    EXPECT_EQ(result["code"].asInt(), std::atoi(c.code)) << c.what;
    EXPECT_EQ(result["codeMessage"].asString(), c.message) << c.what;
  }
  EXPECT_TRUE(gateway_.bodies().empty());
}

// Escapes that spell Unicode text are the characters they spell, in a request and in an answer; what only looks
// like the escape of a surrogate (an escaped backslash before "udc00", a comment) is no escape.
TEST_P(Utf8EntryTest, EscapesThatSpellUnicodeTextAreTheirCharacters) {
  const std::string grinning = "\xf0\x9f\x98\x80";  // U+1F600
  AnswerWith(Json::Value(Json::objectValue), Json::Value(Json::objectValue));
  ASSERT_EQ(Call("/* \\udc00 */ {\"data\":{\"QrMode\":1,\"pair\":\"\\ud83d\\ude00\",\"upper\":\"\\uDBFF\\uDFFF\","
                 "\"literal\":\"\\\\udc00\",\"\\ud83d\\ude00\":1}}"),
            "0000")
      << result_.data();
  Json::Value envelope, sealed;
  ASSERT_TRUE(ReadStrictly(gateway_.bodies().at(0), envelope));
  // The text with a backslash goes out in the module's own form for the gateway, which no strict reader takes.
  const std::string opened = OpenUtf8(envelope["encData"].asString());
  EXPECT_NE(opened.find("\"literal\":\\udc00,"), std::string::npos) << opened;
  ASSERT_TRUE(ReadStrictly(std::regex_replace(opened, std::regex("\"literal\":[^,]*,"), ""), sealed)) << opened;
  EXPECT_EQ(sealed["pair"].asString(), grinning);
  EXPECT_EQ(sealed["upper"].asString(), "\xf4\x8f\xbf\xbf");  // U+10FFFF
  EXPECT_EQ(sealed[grinning].asInt(), 1);

  gateway_.Answer([](const std::string&, httplib::Response& response) {
    response.set_content("{\"code\":7,\"message\":\"\\ud83d\\ude00 \\\\ud800\"}", "application/json");
  });
  ASSERT_EQ(Call("{\"data\":{\"QrMode\":1}}"), "-5");
  EXPECT_EQ(Result()["codeMessage"].asString(), grinning + " \\ud800");
}

TEST_P(Utf8EntryTest, KeepsTheSizeRuleOfLumoraTransExInBytes) {
  AnswerWith(Json::Value(Json::objectValue), Json::Value(Characters().secondBackslash));
  std::vector<char> small(64, '\x7f');
  EXPECT_STREQ(LumoraTransUtf8(gateway_.url().c_str(), "{\"data\":{\"QrMode\":1}}", small.data(), small.size()),
               "-6");
  // 结果缓冲区过小 in UTF-8
  EXPECT_STREQ(small.data(), "{\"code\":-6,\"codeMessage\":\"\xe7\xbb\x93\xe6\x9e\x9c\xe7\xbc\x93\xe5\x86\xb2\xe5\x8c\xba"
                             "\xe8\xbf\x87\xe5\xb0\x8f\"}");
  ASSERT_EQ(Call("{\"data\":{\"QrMode\":1}}"), "0000");
  const std::size_t length = std::strlen(result_.data());
  small.assign(length, '\x7f');
  EXPECT_STREQ(LumoraTransUtf8(gateway_.url().c_str(), "{\"data\":{\"QrMode\":1}}", small.data(), length), "-6");
  small.assign(length + 1, '\x7f');
  EXPECT_STREQ(LumoraTransUtf8(gateway_.url().c_str(), "{\"data\":{\"QrMode\":1}}", small.data(), length + 1), "0000");
}

INSTANTIATE_TEST_SUITE_P(Pages, Utf8EntryTest,
                         ::testing::Values(PageSetting{"GBK", "GBK", nullptr}, PageSetting{"unset", nullptr, nullptr},
                                           PageSetting{"Latin1", nullptr, "en_US.ISO-8859-1"}),
                         [](const ::testing::TestParamInfo<PageSetting>& info) { return info.param.name; });

// Under GBK: the ANSI entries and the UTF-8 entry in turn, each with its own code page.
class EntriesTest : public CallTest {
 protected:
  using Entry = const char* (*)(const std::string& url, const std::string& request, std::vector<char>& result);
  static const char* Trans(const std::string& url, const std::string& request, std::vector<char>& result) {
    return LumoraTrans(url.c_str(), request.c_str(), result.data());
  }
  static const char* TransEx(const std::string& url, const std::string& request, std::vector<char>& result) {
    return LumoraTransEx(url.c_str(), request.c_str(), result.data(), result.size());
  }
  static const char* TransUtf8(const std::string& url, const std::string& request, std::vector<char>& result) {
    return LumoraTransUtf8(url.c_str(), request.c_str(), result.data(), result.size());
  }
};

TEST_F(EntriesTest, NoGatewayTextAddsOrRepeatsAMemberOnAnyEntry) {
  const struct {
    const char* what;
    std::string answer, opened;
    const char* code;
    std::vector<std::string> members;
    const char* text;  // the member that holds the gateway's text
    std::string value;
  } cases[] = {
      {"a refusal's message", "{\"code\":1001,\"message\":\"\\\"ok\\\",\\\"forged\\\":1\"}", "", "-5",
       {"code", "codeMessage"}, "codeMessage", "\"ok\",\"forged\":1"},
      {"a refusal's message with data", "{\"code\":1001,\"message\":\"\\\"m\\\",\\\"data\\\":{\\\"paid\\\":true}\"}", "",
       "-5", {"code", "codeMessage"}, "codeMessage", "\"m\",\"data\":{\"paid\":true}"},
      {"opened data", "{\"code\":0,\"encData\":\"{ENC}\"}", "{\"a\":1},\"forged\":2", "0000",
       {"code", "codeMessage", "data", "extra"}, "data", "{\"a\":1},\"forged\":2"},
  };
  for (const Entry entry : {Entry(Trans), Entry(TransEx), Entry(TransUtf8)}) {
    for (const auto& c : cases) {
      gateway_.AnswerWith(c.answer, c.opened);
      std::vector<char> result(1 << 20, '\x7f');
      EXPECT_STREQ(entry(gateway_.url(), "{\"data\":{\"QrMode\":1}}", result), c.code) << c.what;
      Json::Value read;
      ASSERT_TRUE(ReadStrictly(result.data(), read)) << c.what << ": " << result.data();
      EXPECT_EQ(read.getMemberNames(), c.members) << c.what << ": " << result.data();
      EXPECT_EQ(read[c.text].asString(), c.value) << c.what;
    }
  }
}

TEST_F(EntriesTest, EachCallSpeaksItsEntrysCodePageAndLogsInIt) {
  // A log folder of its own: the other cases of this program run at the same time.
  const TempFolder folder;
  const ScopedSetting logDir("LUMORA_LOG_DIR", folder.path().c_str());
  const std::string log = [&folder] {
    int y, m, d;
    LocalDateOf(CalendarSeconds(), y, m, d);
    char name[64];
    std::snprintf(name, sizeof name, "Lumoralog%04d%02d%02d.txt", y, m, d);
    return folder.path() + "dlllog(Lumora)/" + name;
  }();
  const std::string utf8Succeeded = "\xe4\xba\xa4\xe6\x98\x93\xe6\x88\x90\xe5\x8a\x9f";  // 交易成功
  const std::string utf8BadAnswer = AnsiToUtf8(kGbkBadAnswer);
  gateway_.AnswerWith("{\"code\":0,\"encData\":\"{ENC}\"}", kGbkZhangSan);
  for (int round = 0; round < 2; ++round) {
    std::vector<char> result(4096, '\x7f');
    ASSERT_STREQ(TransUtf8(gateway_.url(), "{\"data\":{\"QrMode\":1}}", result), "0000");
    EXPECT_NE(std::string(result.data()).find(utf8Succeeded), std::string::npos) << result.data();
    ASSERT_STREQ(Trans(gateway_.url(), "{\"data\":{\"QrMode\":1}}", result), "0000");
    EXPECT_NE(std::string(result.data()).find(kGbkSucceeded + "\",\"data\":\"" + kGbkZhangSan), std::string::npos);
  }
  // A malformed answer logs its fixed text in the call's code page.
  gateway_.AnswerWith("oops");
  std::vector<char> result(4096, '\x7f');
  const std::size_t start = ReadFileBytes(log).size();
  ASSERT_STREQ(TransUtf8(gateway_.url(), "{\"data\":{\"QrMode\":1,\"n\":\"\xe5\xbc\xa0\"}}", result), "-4");
  const std::string lines =
      std::regex_replace(ReadFileBytes(log).substr(start), std::regex("\\[\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d\\] "), "");
  EXPECT_EQ(lines, "{\"data\":{\"QrMode\":1,\"n\":\"\xe5\xbc\xa0\"}}\nsenddata\n" + gateway_.bodies().back() +
                       "\nrespdata\noops\n" + utf8BadAnswer + "\noops\n");
}

}  // namespace
