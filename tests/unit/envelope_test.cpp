// envelope_test.cpp: the JSON writer's rules, the reading rules, and the request completion.
#include <gtest/gtest.h>

#include <json/value.h>

#include "envelope/compact_json.h"
#include "envelope/gateway_contract.h"
#include "envelope/json_rules.h"
#include "envelope/json_text_counts.h"
#include "host/limits.h"

namespace {

Json::Value Parse(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(ParseJson(text.c_str(), value)) << text;
  return value;
}

struct WriterCase {
  const char* input;     // JSON text, parsed with the module's reader
  const char* expected;  // the module's text form
};

TEST(CompactJson, WritesEachKindByTheModulesRules) {
  const WriterCase cases[] = {
      {"null", "null"},
      {"7", "7"},
      {"-12", "-12"},
      {"2147483647", "2147483647"},
      {"-2147483648", "-2147483648"},
      {"3000000000", "3000000000"},  // a 32-bit unsigned stays an integer
      {"4294967295", "4294967295"},
      {"5000000000", "5000000000.0"},    // beyond both 32-bit ranges: a real
      {"-3000000000", "-3000000000.0"},
      {"1.0", "1.0"},
      {"0.5", "0.50"},
      {"2.5", "2.50"},
      {"100", "100"},
      {"100.0", "100.0"},
      {"0.0", "0.0"},
      {"-0.25", "-0.250"},
      {"123.456", "123.4560"},
      {"0.1", "0.10"},
      {"0.3333333333333333", "0.3333333333333333"},  // no trailing zero: unchanged
      {"1e20", "1.000000000000000e+20"},  // the exponent form stays
      {"1.5e-7", "1.500000000000000e-07"},
      {"true", "true"},
      {"false", "false"},
      {"\"abc\"", "\"abc\""},
      {"\"\"", "\"\""},
      {"\"a\\\"b\"", "a\"b"},     // a quote: written without quotes
      {"\"a\\\\b\"", "a\\b"},     // a backslash likewise
      {"\"a\\tb\"", "a\\u0009b"},
      {"\"x\\ny\"", "x\\u000Ay"},
      {"\"\\u001f\"", "\\u001F"},
      {"\"\\u007f\"", "\"\x7f\""},  // DEL is not a control byte here
      {"\"\xd6\xd0\xce\xc4\"", "\"\xd6\xd0\xce\xc4\""},  // ANSI bytes pass unchanged
      {"\"ab\\u0000cd\"", "\"ab\""},  // a text ends at its first NUL
      {"[]", "[]"},
      {"{}", "{}"},
      {"[1, 2.5, \"x\", null, [true]]", "[1,2.50,\"x\",null,[true]]"},
      {"{ \"b\" : 1, \"a\" : { \"z\" : [] , \"Z\" : {} } }", "{\"a\":{\"Z\":{},\"z\":[]},\"b\":1}"},
      {"{\"t\\tab\":1}", "{t\\u0009ab:1}"},  // member names follow the string rule
      {"{\"x\":\"{\\\"k\\\":1}\"}", "{\"x\":{\"k\":1}}"},  // a JSON text in a string nests unquoted
  };
  for (const WriterCase& c : cases) {
    EXPECT_EQ(WriteCompactJson(Parse(c.input)), c.expected) << c.input;
  }
}

TEST(CompactJson, OrdersMembersByUnsignedBytes) {
  Json::Value object;
  object["version"] = 1;
  object["GetTermIp"] = 1;
  object["\xb0\xa1"] = 1;  // a GBK name sorts after every ASCII name
  object["encData"] = 1;
  object["_x"] = 1;
  EXPECT_EQ(WriteCompactJson(object), "{\"GetTermIp\":1,\"_x\":1,\"encData\":1,\"version\":1,\"\xb0\xa1\":1}");
}

TEST(JsonReading, ParsesCommentsTrailingTextAndAnyRoot) {
  Json::Value value;
  EXPECT_TRUE(ParseJson("// a comment\n{\"a\":1} trailing text", value));
  EXPECT_EQ(WriteCompactJson(value), "{\"a\":1}");
  EXPECT_TRUE(ParseJson("/* c */ [1]", value));
  EXPECT_TRUE(ParseJson("\"text\"", value));
  EXPECT_TRUE(ParseJson("12", value));
  for (const char* bad : {"", "   ", "{", "{\"a\":}", "nul", "{'a':1}"}) {
    EXPECT_FALSE(ParseJson(bad, value)) << bad;
  }
  EXPECT_FALSE(ParseJson(nullptr, value));
  // Nesting deeper than the reader's limit is a parse failure, not an exception.
  EXPECT_FALSE(ParseJson((std::string(5000, '[') + std::string(5000, ']')).c_str(), value));
}

TEST(JsonReading, ReadsValuesAsTextByTheTable) {
  struct Case { const char* json; bool readable; const char* text; };
  const Case cases[] = {
      {"null", true, ""},          {"\"abc\"", true, "abc"},  {"true", true, "true"},
      {"false", true, "false"},    {"\"a\\u0000b\"", true, "a"}, {"1", false, ""},
      {"1.5", false, ""},          {"3000000000", false, ""}, {"[]", false, ""},
      {"{}", false, ""},
  };
  for (const Case& c : cases) {
    std::string text = "unchanged";
    EXPECT_EQ(ReadAsText(Parse(c.json), text), c.readable) << c.json;
    if (c.readable) EXPECT_EQ(text, c.text) << c.json;
  }
}

TEST(JsonReading, ReadsValuesAsIntegerByTheTable) {
  struct Case { const char* json; bool readable; int value; };
  const Case cases[] = {
      {"null", true, 0},          {"0", true, 0},
      {"-1", true, -1},           {"1001", true, 1001},
      {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1},
      {"0.0", true, 0},           {"2.9", true, 2},
      {"-2.9", true, -2},         {"false", true, 0},
      {"true", true, 1},          {"2147483648", false, 0},
      {"3000000000", false, 0},   {"-3000000000", false, 0},
      {"1e10", false, 0},         {"\"0\"", false, 0},
      {"[]", false, 0},           {"{}", false, 0},
  };
  for (const Case& c : cases) {
    int value = 12345;
    EXPECT_EQ(ReadAsInt(Parse(c.json), value), c.readable) << c.json;
    if (c.readable) EXPECT_EQ(value, c.value) << c.json;
  }
}

TEST(RequestCompletion, ReplacesHostValuesAndAddsTheTerminal) {
  Json::Value request = Parse(
      "{\"transType\":\"ec.query\",\"appId\":\"HOST\",\"version\":\"9\",\"timestamp\":1,\"encType\":\"x\","
      "\"signType\":\"x\",\"signData\":\"x\",\"orgId\":\"H001\",\"data\":{\"QrMode\":\"1\"},"
      "\"extra\":{\"GetTermIp\":\"0.0.0.0\",\"host\":1}}");
  ASSERT_EQ(RequestShapeFault(request), nullptr);
  RenameTransType(request);
  CompleteRequest(request, "APPID", "20240315090503007", {"pc-01", "192.168.1.20", "00e04c6812ab"});
  EXPECT_FALSE(NeedsScan(request));
  EXPECT_EQ(WriteCompactJson(request),
            "{\"appId\":\"APPID\",\"data\":{\"QrMode\":\"1\",\"termIp\":\"192.168.1.20\"},\"encType\":\"SM4\","
            "\"extra\":{\"GetTermIp\":\"192.168.1.20\",\"GetTermMac\":\"00e04c6812ab\",\"GetTermName\":\"pc-01\","
            "\"host\":1},\"orgId\":\"H001\",\"signData\":\"\",\"signType\":\"PLAIN\",\"timestamp\":"
            "\"20240315090503007\",\"transType\":\"qzt.cfc.local.code.query\",\"version\":\"1.0.0\"}");
}

TEST(RequestCompletion, RenamesOnlyTheExactQueryType) {
  const struct { const char* request; const char* transType; } cases[] = {
      {"{\"transType\":\"ec.query\"}", "\"qzt.cfc.local.code.query\""},
      {"{\"transType\":\"EC.query\"}", "\"EC.query\""},
      {"{\"transType\":\"ec.query \"}", "\"ec.query \""},
      {"{\"transType\":\"ec.queryx\"}", "\"ec.queryx\""},
      {"{}", "null"},
      {"null", "null"},
  };
  for (const auto& c : cases) {
    Json::Value request = Parse(c.request);
    RenameTransType(request);
    EXPECT_EQ(WriteCompactJson(request["transType"]), c.transType) << c.request;
  }
}

TEST(RequestCompletion, ScansWhenQrModeIsAbsentOrNull) {
  const struct { const char* request; bool scan; } cases[] = {
      {"{}", true}, {"{\"data\":{}}", true}, {"{\"data\":{\"QrMode\":null}}", true},
      {"{\"data\":{\"QrMode\":\"\"}}", false}, {"{\"data\":{\"QrMode\":false}}", false},
      {"{\"data\":{\"QrMode\":0}}", false},
  };
  for (const auto& c : cases) {
    Json::Value request = Parse(c.request);
    EXPECT_EQ(NeedsScan(request), c.scan) << c.request;
    EXPECT_TRUE(request["data"].isMember("QrMode")) << "an absent QrMode stays behind as null";
  }
}

TEST(RequestCompletion, RefusesRequestsOfAnotherShape) {
  for (const char* usable : {"{}", "null", "{\"data\":null,\"extra\":null,\"transType\":null}", "{\"transType\":true}",
                             "{\"transType\":false}"}) {
    EXPECT_EQ(RequestShapeFault(Parse(usable)), nullptr) << usable;
  }
  for (const char* refused : {"[]", "\"x\"", "1", "true", "{\"data\":[]}", "{\"data\":\"x\"}", "{\"extra\":1}",
                              "{\"transType\":1}", "{\"transType\":{}}"}) {
    EXPECT_NE(RequestShapeFault(Parse(refused)), nullptr) << refused;
  }
}

TEST(AnswerShape, AcceptsOnlyReadableMembers) {
  for (const char* usable : {"{}", "{\"code\":0,\"encData\":\"AB\"}", "{\"code\":0.0}", "{\"code\":false}",
                             "{\"code\":1001}", "{\"code\":-1,\"message\":\"x\"}", "{\"code\":5,\"encData\":1}"}) {
    Json::Value answer = Parse(usable);
    EXPECT_EQ(AnswerShapeFault(answer), nullptr) << usable;
  }
  for (const char* refused : {"[]", "\"x\"", "{\"code\":\"0\"}", "{\"code\":[]}", "{\"code\":3000000000}",
                              "{\"code\":0,\"encData\":12}", "{\"code\":0,\"encData\":{}}",
                              "{\"code\":7,\"message\":1}"}) {
    Json::Value answer = Parse(refused);
    EXPECT_NE(AnswerShapeFault(answer), nullptr) << refused;
  }
}

TEST(SuccessResult, RemovesEnvelopeMembersAndWrapsExtra) {
  Json::Value answer = Parse(
      "{\"code\":0,\"message\":\"ok\",\"encData\":\"AB\",\"encType\":\"SM4\",\"extra\":{\"k\":1},\"signData\":\"\","
      "\"signType\":\"PLAIN\",\"success\":true,\"timestamp\":\"1\",\"other\":2}");
  ShapeSuccessResult(answer, "{\"name\":\"x\"}", "OK");
  EXPECT_EQ(WriteCompactJson(answer),
            "{\"code\":0,\"codeMessage\":\"OK\",\"data\":{\"name\":\"x\"},\"extra\":[{\"k\":1}],\"message\":\"ok\","
            "\"other\":2}");

  Json::Value bare = Parse("{}");
  bare["code"];  // as the pipeline's code test leaves it
  ShapeSuccessResult(bare, "", "OK");
  EXPECT_EQ(WriteCompactJson(bare), "{\"code\":null,\"codeMessage\":\"OK\",\"data\":\"\",\"extra\":[null]}");

  Json::Value lines = Parse("{\"code\":0}");
  ShapeSuccessResult(lines, "a\nb", "OK");
  EXPECT_EQ(WriteCompactJson(lines), "{\"code\":0,\"codeMessage\":\"OK\",\"data\":a\\u000Ab,\"extra\":[null]}");
}

// ---- reading the answer -----------------------------------------------------------------------

// The values of a tree: the root and every member and element below it.
std::size_t ValuesOf(const Json::Value& value) {
  std::size_t count = 1;
  if (value.isObject() || value.isArray()) {
    for (const Json::Value& member : value) count += ValuesOf(member);
  }
  return count;
}

JsonTextCounts CountsOf(const std::string& text) { return CountJsonText(text.data(), text.data() + text.size()); }

std::string Same(const std::string& text) { return text; }

TEST(AnswerReading, CountsTheValuesAndRootMembersTheReaderMakes) {
  // Texts that parse with each name once: the counts are exact.
  for (const char* text : {
           "{}", "[]", "0", "\"a,b:{[\"", "{\"a\":1}", "[1,2,3]", "{ } ", "[ \t\r\n ]",
           "{\"a\":[],\"b\":{},\"c\":[{}, [ ], {\"d\":null}]}",
           "{\"a\":\"x,y:{z}[\",\"b\\\":\\\\\":\"\\\\\",\"c\":2}",      // quotes, backslashes, syntax in strings
           "[\"\\\\\\\",\", \"\\\\\\\\\", 1]",                                 // \\\" and \\\\ before a quote
           "{\"a\":1 /* ,\"b\":2,[ */ ,\"c\":2 // ,\"d\":{\n}",           // syntax in comments
           "// {\"a\":1,\n[1,/* ] */2]",
           "{\"a\":1} trailing, text: {\"b\":[1,2]}",                         // text after the root is not read
           "[[[[1]]],{\"a\":{\"b\":{\"c\":[]}}}]",
       }) {
    Json::Value value;
    ASSERT_TRUE(ParseJson(text, value)) << text;
    EXPECT_EQ(CountsOf(text).values, ValuesOf(value)) << text;
    EXPECT_EQ(CountsOf(text).rootMembers, value.isObject() ? value.size() : 0u) << text;
  }
  // Texts the reader refuses midway, or whose names repeat: never fewer than the values it made.
  for (const char* text : {"[/**/]", "[1,2", "{\"a\":[1,2,3", "{\"a\":1,\"a\":2,\"a\":3}", "[1,2,/ 3,4]",
                           "[\"unterminated, , ,", "[1,2 /* unterminated , ,", "{\"a\":{},}", "[{},{},{}"}) {
    Json::Value value;
    ParseJson(text, value);
    EXPECT_GE(CountsOf(text).values, ValuesOf(value)) << text;
  }
  EXPECT_EQ(CountsOf("{\"a\":1,\"a\":2,\"b\":{\"a\":3}}").rootMembers, 3u) << "a name given twice counts twice";
}

// Surrogates in escapes: a pair is one character; one without its pair is found wherever the reader reads a
// string (not in comments, not after an escaped backslash), whatever the case of its digits.
TEST(AnswerReading, FindsEscapedSurrogatesWithoutTheirPair) {
  const struct {
    const char* text;
    bool unpaired;
  } cases[] = {
      {"\"\\ud83d\\ude00\"", false},        {"\"\\uD83D\\uDE00\"", false},     {"\"\\uDBFF\\uDFFF\\uD800\\uDC00\"", false},
      {"\"\\ud7ff\\ue000\\uffff\"", false}, {"\"\\\\udc00\"", false},          {"\"\\\\\\\\ud800\"", false},
      {"/* \"\\udc00\" */ \"a\"", false},   {"// \"\\ud800\"\n0", false},     {"\"\\u12\"", false},
      {"\"a\\\"\\ud83d\\ude00\"", false},   {"{\"\\ud83d\\ude00\":1}", false}, {"\"\\ud800", true},
      {"\"\\udc00\"", true},                {"\"\\ud800\"", true},             {"\"\\ud800\\u0041\"", true},
      {"\"\\ud800\\ud800\"", true},         {"\"\\ud800\\\\udc00\"", true},    {"\"\\ud800 \\udc00\"", true},
      {"\"\\ude00\\ud83d\"", true},         {"\"\\\\\\udfff\"", true},         {"{\"\\uDC00\":1}", true},
      {"[\"ok\",\"\\uDBFF\\u00\"]", true},  {"\"\\\"\\udc00\"", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CountsOf(c.text).unpairedSurrogate, c.unpaired) << c.text;
    EXPECT_EQ(EscapesSpellUnicode(c.text), !c.unpaired) << c.text;
    Json::Value answer;
    if (c.unpaired) EXPECT_FALSE(ParseAnswerJson(c.text, Same, answer)) << c.text;
  }
}

// Every character beyond ASCII as "?", as a code page without it converts it.
std::string AsciiOnly(const std::string& utf8) {
  std::string out;
  for (unsigned char c : utf8) {
    if (c < 0x80) out += static_cast<char>(c);
    else if (c >= 0xC0) out += '?';
  }
  return out;
}

TEST(AnswerReading, ARootMemberIsNamedOnceAsTheReaderAndTheHostReadIt) {
  const struct {
    const char* what;
    std::string answer;
    std::string (*convert)(const std::string&);
    const char* read;  // the value read, in the module's form; nullptr: refused
  } cases[] = {
      {"code twice: a refusal, then 0", "{\"code\":1001,\"message\":\"m\",\"code\":0}", Same, nullptr},
      {"code twice, once as escapes", "{\"code\":1001,\"\\u0063\\u006fde\":0}", Same, nullptr},
      {"a member twice with one value", "{\"code\":0,\"x\":1,\"x\":1}", Same, nullptr},
      {"two names the code page lacks", "{\"code\":0,\"\xed\x95\x9c\":1,\"\xea\xb5\xad\":2}", AsciiOnly, nullptr},
      {"a nested name twice: the later stays", "{\"code\":0,\"x\":{\"a\":1,\"a\":2}}", Same,
       "{\"code\":0,\"x\":{\"a\":2}}"},
      {"nested names that meet: the later in the text stays",
       "{\"code\":0,\"x\":{\"\xed\x95\x9c\":1,\"\xea\xb5\xad\":2}}", AsciiOnly, "{\"code\":0,\"x\":{\"?\":2}}"},
      {"the same in the other order", "{\"code\":0,\"x\":{\"\xea\xb5\xad\":1,\"\xed\x95\x9c\":2}}", AsciiOnly,
       "{\"code\":0,\"x\":{\"?\":2}}"},
      {"names that meet in an array's object", "{\"x\":[{\"\xed\x95\x9c\":[1],\"b\":0,\"\xea\xb5\xad\":[2]}]}",
       AsciiOnly, "{\"x\":[{\"?\":[2],\"b\":0}]}"},
      {"distinct root names", "{\"code\":0,\"a\":1,\"\xed\x95\x9c\":2}", AsciiOnly, "{\"?\":2,\"a\":1,\"code\":0}"},
      {"a colon in a text or a comment", "{\"a\":\"b:c\" /* \"d\":1 */,\"e\":{\"f\":2}}", Same,
       "{\"a\":\"b:c\",\"e\":{\"f\":2}}"},
      {"a root that is no object", "[{\"a\":1,\"a\":2}]", Same, "[{\"a\":2}]"},
  };
  for (const auto& c : cases) {
    Json::Value answer;
    const bool read = ParseAnswerJson(c.answer.c_str(), c.convert, answer);
    EXPECT_EQ(read, c.read != nullptr) << c.what;
    if (read && c.read) EXPECT_EQ(WriteCompactJson(answer), c.read) << c.what;
  }
}

// A text of `count` values: the root object, its member "x" and `count - 2` times `unit` in x's array.
std::string AnswerOfValues(std::size_t count, const std::string& unit) {
  std::string text = "{\"x\":[";
  text.reserve(text.size() + (unit.size() + 1) * count);
  for (std::size_t i = 2; i < count; ++i) text.append(i > 2 ? "," : "").append(unit);
  return text + "]}";
}

TEST(AnswerReading, RefusesAnAnswerOfMoreValuesThanTheLimit) {
  for (const char* unit : {"0", "{}", "[ ]"}) {
    Json::Value answer;
    EXPECT_TRUE(ParseAnswerJson(AnswerOfValues(kMostAnswerValues, unit).c_str(), Same, answer)) << unit;
    EXPECT_EQ(ValuesOf(answer), kMostAnswerValues) << unit;
    EXPECT_FALSE(ParseAnswerJson(AnswerOfValues(kMostAnswerValues + 1, unit).c_str(), Same, answer)) << unit;
  }
  // Syntax inside a text or a comment is no value.
  Json::Value answer;
  const std::string commas(2 * kMostAnswerValues, ',');
  EXPECT_TRUE(ParseAnswerJson(("{\"x\":\"" + commas + "\"}").c_str(), Same, answer));
  EXPECT_TRUE(ParseAnswerJson(("{\"x\":1 /*" + commas + "*/}").c_str(), Same, answer));
  EXPECT_TRUE(ParseAnswerJson(("{\"x\":1 //" + commas + "\n}").c_str(), Same, answer));
  EXPECT_FALSE(ParseAnswerJson(("[" + commas + "]").c_str(), Same, answer)) << "a broken text is counted too";
}

}  // namespace
