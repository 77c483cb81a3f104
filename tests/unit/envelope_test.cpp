// envelope_test.cpp: the JSON writer's rules, the reading rules, and the request completion.
#include <gtest/gtest.h>

#include <json/value.h>

#include "envelope/compact_json.h"
#include "envelope/gateway_contract.h"
#include "envelope/json_rules.h"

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

}  // namespace
