// double_byte_text_test.cpp: code page 936 as the Windows API converts it, and JSON syntax judged where its
// reader sees it: the writer, the "}&{" rewrite and the answer's texts around a second byte 0x5C or "}".
// The same cases run on Linux (LUMORA_CODEPAGE=GBK) and on the DLL's host layer under Wine (ACP 936).
#include <gtest/gtest.h>

#include <string>

#include "crypto/payload.h"
#include "envelope/compact_json.h"
#include "envelope/json_rules.h"
#include "host/codepage.h"
#include "tests/support/test_support.h"

namespace {

// Characters whose GBK form ends in a byte that is JSON syntax in ASCII.
const std::string kGbkCheng = "\xd5\x5c";             // 誠 U+8AA0: second byte 0x5C, a backslash in ASCII
const std::string kUtf8Cheng = "\xe8\xaa\xa0";
const std::string kGbkAi = "\xb0\x7d";                // 皚 U+769A: second byte "}"
const std::string kUtf8Ai = "\xe7\x9a\x9a";
const std::string kGbkZhongWen = "\xd6\xd0\xce\xc4";  // 中文
const std::string kUtf8ZhongWen = "\xe4\xb8\xad\xe6\x96\x87";

class DoubleByteText : public ::testing::Test {
 protected:
  ScopedSetting page_{"LUMORA_CODEPAGE", "GBK"};  // the Windows build has ACP 936 from its environment
};

// The lead bytes of code page 936, independent of the build's setting.
LeadBytes GbkLeadBytes() {
  LeadBytes leadBytes;
  for (unsigned byte = 0x81; byte <= 0xFE; ++byte) leadBytes.isLead[byte] = true;
  return leadBytes;
}

TEST_F(DoubleByteText, GbkBecomesUtf8AsCodePage936MapsIt) {
  struct Case { const char* what; std::string ansi; std::string utf8; };
  const Case cases[] = {
      {"a user-defined character before valid ones", "\xaa\xa1" + kGbkZhongWen, "\xee\x80\x80" + kUtf8ZhongWen},
      {"user-defined area AAA1-AFFE", "\xaa\xa1\xaf\xfe", "\xee\x80\x80\xee\x88\xb3"},         // U+E000, U+E233
      {"user-defined area F8A1-FEFE", "\xf8\xa1\xfe\xfe", "\xee\x88\xb4\xee\x93\x85"},         // U+E234, U+E4C5
      {"user-defined area A140-A7A0", "\xa1\x40\xa7\xa0", "\xee\x93\x86\xee\x9d\xa5"},         // U+E4C6, U+E765
      {"0x80 and 0xFF", "\x80\xff", "\xe2\x82\xac\xef\xa3\xb5"},                               // U+20AC, U+F8F5
      {"second bytes 0x5C and 0x7D", kGbkCheng + kGbkAi, kUtf8Cheng + kUtf8Ai},
      {"second byte 0x40 after the first and the last lead byte", "\x81\x40\xfe\x40",
       "\xe4\xb8\x82\xef\xa8\x8c"},                                                         // U+4E02, U+FA0C
      {"a lone lead byte keeps the quote after it", "\"\x81\"", "\"?\""},
      {"a lone lead byte keeps a line feed, DEL", "\x81\n\x81\x7f", "?\n?\x7f"},
      {"a lone lead byte before 0xFF", "\x81\xff", "?\xef\xa3\xb5"},
      {"a lone lead byte at the end", "a\x81", "a?"},
      {"two lead bytes are one character", "\x81\x81@", "\xe4\xba\x96@"},                       // U+4E96
      {"ASCII", "{\"a\":[1,2]}", "{\"a\":[1,2]}"},
  };
  for (const Case& c : cases) EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8) << c.what;
}

TEST_F(DoubleByteText, Utf8BecomesGbkAsCodePage936MapsIt) {
  struct Case { const char* what; std::string utf8; std::string ansi; };
  const Case cases[] = {
      {"user-defined characters", "\xee\x80\x80\xee\x93\x85\xee\x9d\xa5", "\xaa\xa1\xfe\xfe\xa7\xa0"},
      {"U+20AC and U+F8F5", "\xe2\x82\xac\xef\xa3\xb5", "\x80\xff"},
      {"second bytes 0x5C and 0x7D", kUtf8Cheng + kUtf8Ai, kGbkCheng + kGbkAi},
      {"second byte 0x40: the first pair, the last lead byte, a user-defined pair",
       "\xe4\xb8\x82\xef\xa8\x8c\xee\x93\x86", "\x81\x40\xfe\x40\xa1\x40"},            // U+4E02, U+FA0C, U+E4C6
      {"a best-fit mapping", "\xc2\xaa\xe2\x80\x95", "a\xa8\x44"},  // U+00AA as "a", U+2015 as A844
      {"a character GBK lacks", "\xc2\x80|\xe2\x82\xad", "?|?"},      // U+0080, U+20AD
      {"beyond U+FFFF: one \"?\" a UTF-16 unit", "a\xf0\x9f\x98\x80" "b", "a??b"},
      {"a cut-off sequence before ASCII", "\xe4\xb8" "A", "?A"},
      {"a cut-off sequence takes the rest of the text", "\xe4\xb8", "?"},
      {"a start byte promising more than is left", "x\xe0\x30", "x?"},
      {"an encoded surrogate", "\xed\xa0\x80", "??"},
      {"an overlong form", "\xc0\x80", "??"},
      {"a stray continuation byte", "a\x80" "b", "a?b"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.what;
}

TEST_F(DoubleByteText, TheLeadBytesAreThoseOfCodePage936) {
  const LeadBytes leadBytes = AnsiLeadBytes();
  for (unsigned byte = 0; byte <= 0xFF; ++byte) {
    EXPECT_EQ(leadBytes.isLead[byte], byte >= 0x81 && byte <= 0xFE) << byte;
  }
}

TEST_F(DoubleByteText, TheWriterTakesASecondByteForPartOfItsCharacter) {
  // The bytes expected are spelled out: Q is a quote, B a backslash.
  const std::string Q = "\"", B = "\\";
  struct Case { const char* what; Json::Value value; std::string forGateway; std::string forHost; };
  Json::Value named(Json::objectValue);
  named[kGbkCheng] = kGbkAi;
  const Case cases[] = {
      {"second byte 0x5C: quoted; the host's form escapes it", kGbkCheng,
       Q + kGbkCheng + Q, Q + "\xd5" + B + B + Q},
      {"second byte \"}\"", kGbkAi, Q + kGbkAi + Q, Q + kGbkAi + Q},
      {"a member name", named, "{" + Q + kGbkCheng + Q + ":" + Q + kGbkAi + Q + "}",
       "{" + Q + "\xd5" + B + B + Q + ":" + Q + kGbkAi + Q + "}"},
      {"with a real quote: unquoted", kGbkCheng + Q, kGbkCheng + Q, "\xd5" + B + B + Q},
      {"with a line feed: unquoted", kGbkCheng + "\n", kGbkCheng + B + "u000A", "\xd5" + B + B + B + "u000A"},
      {"a lone lead byte before a quote", std::string("\x81") + Q, "\x81" + Q, "\x81" + Q},
      {"a lone lead byte before a backslash would pair", std::string("\x81") + B, Q + "\x81" + B + Q,
       Q + "\x81" + B + B + Q},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WriteCompactJson(c.value, JsonReader::kGateway, GbkLeadBytes()), c.forGateway) << c.what;
    EXPECT_EQ(WriteCompactJson(c.value, JsonReader::kHost, GbkLeadBytes()), c.forHost) << c.what;
  }
  // Without lead bytes every byte stands on its own: the second byte 0x5C is a backslash.
  EXPECT_EQ(WriteCompactJson(Json::Value(kGbkCheng)), kGbkCheng);
}

TEST_F(DoubleByteText, TheHostsByteReaderGetsBackTheBytesOfTheResult) {
  // Every lead byte with the second byte 0x5C, in a plain text and inside a nested JSON text.
  std::string all;
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) all += std::string{static_cast<char>(lead), '\x5c'};
  Json::Value result(Json::objectValue);
  result["name"] = all;
  result["data"] = "{\"name\":\"" + all + "\"}";
  Json::Value read;
  ASSERT_TRUE(ParseJson(WriteCompactJson(result, JsonReader::kHost, GbkLeadBytes()).c_str(), read));
  EXPECT_EQ(read["name"].asString(), all);
  EXPECT_EQ(read["data"]["name"].asString(), all);
}

TEST_F(DoubleByteText, TheObjectSeparatorRewriteSkipsSecondBytes) {
  struct Case { std::string text; std::string rewritten; };
  const Case cases[] = {
      {"[{\"a\":1}&{\"b\":2}]", "[{\"a\":1},{\"b\":2}]"},
      {"[\"" + kGbkAi + "&{\"]", "[\"" + kGbkAi + "&{\"]"},     // 皚 then "&{": no brace there
      {kGbkAi + "}&{", kGbkAi + "},{"},                        // the brace after the character is one
      {"\x81}&{", "\x81}&{"},                                  // 0x81 0x7D is one character
      {"\x81\x22}&{", "\x81\x22},{"},                          // a lone lead byte takes no brace
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    FixObjectSeparators(&text[0]);
    EXPECT_EQ(text, c.rewritten) << c.text;
  }
}

TEST_F(DoubleByteText, AnswerTextsAreConvertedAfterTheUtf8IsParsed) {
  const std::string answer = "{\"code\":0,\"message\":\"" + kUtf8Cheng + "\\\\" + kUtf8Ai + "\",\"" + kUtf8Cheng +
                             "\":[\"" + kUtf8ZhongWen + "\",{\"\\u4e2d\":null}]}";
  Json::Value parsed;
  ASSERT_TRUE(ParseJson(answer.c_str(), parsed));
  const Json::Value converted = ConvertTexts(parsed, Utf8ToAnsi);
  EXPECT_EQ(converted["message"].asString(), kGbkCheng + "\\" + kGbkAi);
  EXPECT_EQ(converted[kGbkCheng][0].asString(), kGbkZhongWen);
  EXPECT_TRUE(converted[kGbkCheng][1].isMember("\xd6\xd0")) << "a \\u escape is a character like any other";
  EXPECT_EQ(converted["code"].asInt(), 0);
}

TEST_F(DoubleByteText, NamesThatReadAlikeInGbkKeepTheLaterInTheText) {
  const std::string han = "\xed\x95\x9c", guk = "\xea\xb5\xad";  // 한 and 국: GBK lacks both ("?")
  const std::string zhong = "\xe4\xb8\xad";                      // 中, also written \u4e2d
  const struct {
    const char* what;
    std::string answer;
    std::string read;  // the answer read, in the module's form; empty: refused
  } cases[] = {
      {"nested: 한 then 국", "{\"x\":{\"" + han + "\":1,\"" + guk + "\":2}}", "{\"x\":{\"?\":2}}"},
      {"nested: 국 then 한", "{\"x\":{\"" + guk + "\":1,\"" + han + "\":2}}", "{\"x\":{\"?\":2}}"},
      {"nested: \\u4e2d then 中", "{\"x\":{\"\\u4e2d\":1,\"" + zhong + "\":2}}", "{\"x\":{\"\xd6\xd0\":2}}"},
      {"nested: 中 then \\u4e2d", "{\"x\":{\"" + zhong + "\":1,\"\\u4e2d\":2}}", "{\"x\":{\"\xd6\xd0\":2}}"},
      {"nested: a best-fit character and the letter it becomes", "{\"x\":{\"\xc2\xaa\":1,\"a\":2}}",
       "{\"x\":{\"a\":2}}"},
      {"at the root: 한 and 국", "{\"code\":0,\"" + han + "\":1,\"" + guk + "\":2}", ""},
      {"at the root: 中 and \\u4e2d", "{\"code\":0,\"" + zhong + "\":1,\"\\u4e2d\":2}", ""},
      {"at the root: a best-fit character and its letter", "{\"code\":0,\"a\":1,\"\xc2\xaa\":2}", ""},
      {"at the root: distinct in GBK", "{\"code\":0,\"" + han + "\":1,\"" + zhong + "\":2}",
       "{\"?\":1,\"code\":0,\"\xd6\xd0\":2}"},
  };
  for (const auto& c : cases) {
    Json::Value answer;
    EXPECT_EQ(ParseAnswerJson(c.answer.c_str(), Utf8ToAnsi, answer), !c.read.empty()) << c.what;
    if (!c.read.empty()) EXPECT_EQ(WriteCompactJson(answer), c.read) << c.what;
  }
}

// The envelope is written around its sealed text, which is passed through; the text around it is converted
// on its own. Both must give the bytes of the whole text written and converted at once, whatever GBK bytes
// stand next to the sealed member (a second byte 0x5C or "}", a lead byte with no second byte), and a hole that
// is no text of hexadecimal digits, or is not in the tree, is written as any text.
TEST_F(DoubleByteText, TheTextAroundThePassedThroughSealedTextIsTheWholeText) {
  const std::string sealed = "00FF1A2B3C4D5E6F7A8B9C0D1E2F3A4B";
  const std::string loneLead = "x\xd6";
  struct Case {
    const char* label;
    std::string before;     // a member's text sorted before the sealed one
    std::string after;      // and one after it
    std::string holeText;   // the text at the hole's address
    bool inArray;
    bool found;
  };
  const Case cases[] = {
      {"plain texts", "abc", "xyz", sealed, false, true},
      {"second bytes 0x5C and }", kGbkCheng + kGbkAi, kGbkAi + kGbkCheng, sealed, false, true},
      {"a lone lead byte on each side", loneLead, "\xd6", sealed, false, true},
      {"texts needing escapes", "a\"b", "c\\d\x01", sealed, false, true},
      {"in an array", loneLead, kGbkZhongWen, sealed, true, true},
      {"lower-case digits", "a", "b", "00ff", false, true},
      {"the empty text", "a", "b", "", false, true},
      {"not digits: written as any text", kGbkZhongWen, "b", "12G4", false, false},
      {"a quote: written as any text", "a", "b", "12\"4", false, false},
  };
  for (const Case& c : cases) {
    Json::Value tree;
    tree["appId"] = "DEMO";
    tree["b"] = c.before;
    tree["eA" + c.before] = 1;
    tree["eB"] = c.before;  // the member just before the sealed one
    tree["zz"] = c.after;
    Json::Value plain = tree;
    if (c.inArray) {
      tree["encData"].append(c.before);
      tree["encData"].append(Json::StaticString(c.holeText.c_str()));
      tree["encData"].append(c.after);
      plain["encData"] = tree["encData"];
      plain["encData"][1] = c.holeText;
    } else {
      tree["encData"] = Json::StaticString(c.holeText.c_str());
      plain["encData"] = c.holeText;
    }
    for (JsonReader reader : {JsonReader::kGateway, JsonReader::kHost}) {
      const std::string whole = WriteCompactJson(plain, reader, GbkLeadBytes());
      const TextAroundHole around = WriteCompactJsonAround(tree, c.holeText.c_str(), reader, GbkLeadBytes());
      EXPECT_EQ(around.found, c.found) << c.label;
      const std::string middle = around.found ? c.holeText : "";
      EXPECT_EQ(around.head + middle + around.tail, whole) << c.label;
      EXPECT_EQ(AnsiToUtf8(around.head) + middle + AnsiToUtf8(around.tail), AnsiToUtf8(whole)) << c.label;
    }
  }
  // A text of the same bytes at another address is no hole.
  Json::Value tree;
  tree["encData"] = sealed;
  EXPECT_FALSE(WriteCompactJsonAround(tree, sealed.c_str(), JsonReader::kGateway, GbkLeadBytes()).found);
}

}  // namespace
