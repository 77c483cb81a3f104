// hardening_rules_test.cpp: the rules that keep a hostile answer from misleading the host, on both
// builds: the result writer and its JSON check, the opening of sealed answer data, and the refusal
// of member names that hold a NUL byte.
#include <gtest/gtest.h>

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/payload.h"
#include "crypto/sm4.h"
#include "envelope/compact_json.h"
#include "envelope/gateway_contract.h"
#include "envelope/json_rules.h"
#include "envelope/result_json.h"
#include "tests/support/demo_credentials.h"
#include "tests/support/demo_seal.h"

namespace {

// The demo data key (public test value): its first 16 characters are the SM4 key of the data.
constexpr const char* kDataKey = kDemoDataKey;

// Feeds hostile and odd texts to the code that reads, opens and writes gateway answers, and
// compares each outcome with a table. Small builders make the JSON values; the writer's text is
// then checked as JSON, parsed again and compared with the value it came from, so a forged or
// repeated member would show. SealBlocks and BlockEndingIn make ciphertext with chosen pad bytes
// for OpenPayloadChecked, which the normal sealing cannot produce. The last test covers NUL bytes
// in member names.
Json::Value Parsed(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(ParseJson(text.c_str(), value)) << text;
  return value;
}

// The code is the same in all message rows, so a message that managed to put in its own code would
// change a known value.
Json::Value FailureWith(const std::string& message) { return MakeFailureResult(1001, message); }

// A success-like result whose `data` is the given opened text.
Json::Value SuccessWith(const std::string& opened) {
  // "extra" sorts after "data", so the written text also shows whether what follows the opened
  // data is still in place.
  Json::Value result = Parsed("{\"code\":0,\"extra\":[null]}");
  // Stored as a string even when it holds JSON; whether it is nested or quoted is left to the
  // writer under test.
  result["data"] = opened;
  return result;
}

Json::Value WithMember(const std::string& name) {
  Json::Value result = Parsed("{\"code\":0}");
  // The name goes in as raw characters, without JSON escapes, so escaping its quotes is up to the
  // writer.
  result[name] = 1;
  return result;
}

// Whether the text parses, as the module reads it, back to a value equal to `value`: then the text says what
// the value holds, each member once.
bool ReadsBackAs(const std::string& text, const Json::Value& value) {
  Json::Value back;
  // IsJsonText comes first because it refuses a repeated name, which a parsed object could no
  // longer show: it holds one value per name.
  return IsJsonText(text) && ParseJson(text.c_str(), back) && back == value;
}

TEST(ResultJson, QuotesEveryTextAndNestsOnlyOpenedJson) {
  const struct {
    const char* what;
    Json::Value value;
    bool success;  // written as a success result, whose `data` is the opened text
    std::string written;
  } cases[] = {
      {"a plain text", FailureWith("ok"), false, "{\"code\":1001,\"codeMessage\":\"ok\"}"},
      {"GBK text", FailureWith("\xd5\xc5\xc8\xfd"), false, "{\"code\":1001,\"codeMessage\":\"\xd5\xc5\xc8\xfd\"}"},
      {"a message that would repeat code", FailureWith("\"ok\",\"code\":0"), false,
       "{\"code\":1001,\"codeMessage\":\"\\\"ok\\\",\\\"code\\\":0\"}"},
      {"a message that would add a member", FailureWith("\"ok\",\"forged\":1"), false,
       "{\"code\":1001,\"codeMessage\":\"\\\"ok\\\",\\\"forged\\\":1\"}"},
      {"a message that would add data", FailureWith("\"m\",\"data\":{\"paid\":true}"), false,
       "{\"code\":1001,\"codeMessage\":\"\\\"m\\\",\\\"data\\\":{\\\"paid\\\":true}\"}"},
      {"a message that is not JSON alone", FailureWith("ok\",\"code\":0"), false,
       "{\"code\":1001,\"codeMessage\":\"ok\\\",\\\"code\\\":0\"}"},
      {"a message that is a JSON object", FailureWith("{\"a\":1}"), false,
       "{\"code\":1001,\"codeMessage\":\"{\\\"a\\\":1}\"}"},
      {"a line break", FailureWith("a\nb"), false, "{\"code\":1001,\"codeMessage\":\"a\\u000Ab\"}"},
      {"a backslash", FailureWith("C:\\dir"), false, "{\"code\":1001,\"codeMessage\":\"C:\\\\dir\"}"},
      {"a tab and a quote", FailureWith("\t\""), false, "{\"code\":1001,\"codeMessage\":\"\\u0009\\\"\"}"},
      {"a quoted text keeps its quotes", FailureWith("\"quoted\""), false,
       "{\"code\":1001,\"codeMessage\":\"\\\"quoted\\\"\"}"},
      {"opened JSON", SuccessWith("{\"a\":1}"), true, "{\"code\":0,\"data\":{\"a\":1},\"extra\":[null]}"},
      {"opened JSON, not as a success", SuccessWith("{\"a\":1}"), false,
       "{\"code\":0,\"data\":\"{\\\"a\\\":1}\",\"extra\":[null]}"},
      {"opened JSON with a line break inside a text", SuccessWith("{\"a\":\"x\ny\"}"), true,
       "{\"code\":0,\"data\":{\"a\":\"x\\u000Ay\"},\"extra\":[null]}"},
      {"pretty-printed opened JSON", SuccessWith("{\n  \"a\": [1, 2]\n}\n"), true,
       "{\"code\":0,\"data\":{\n  \"a\": [1, 2]\n}\n,\"extra\":[null]}"},
      {"opened JSON that would add a member", SuccessWith("{\"a\":1},\"forged\":2"), true,
       "{\"code\":0,\"data\":\"{\\\"a\\\":1},\\\"forged\\\":2\",\"extra\":[null]}"},
      {"opened JSON with a repeated name", SuccessWith("{\"a\":1,\"a\":2}"), true,
       "{\"code\":0,\"data\":\"{\\\"a\\\":1,\\\"a\\\":2}\",\"extra\":[null]}"},
      {"opened JSON text that is a string", SuccessWith("\"abc\""), true,
       "{\"code\":0,\"data\":\"\\\"abc\\\"\",\"extra\":[null]}"},
      {"opened JSON without a text in it stays a text", SuccessWith("[1,2]"), true,
       "{\"code\":0,\"data\":\"[1,2]\",\"extra\":[null]}"},
      {"opened text cut short", SuccessWith("[1,\"x\""), true, "{\"code\":0,\"data\":\"[1,\\\"x\\\"\",\"extra\":[null]}"},
      {"opened JSON with a bad escape", SuccessWith("{\"p\":\"C:\\dir\"}"), true,
       "{\"code\":0,\"data\":\"{\\\"p\\\":\\\"C:\\\\dir\\\"}\",\"extra\":[null]}"},
      {"an empty opened text", SuccessWith(""), true, "{\"code\":0,\"data\":\"\",\"extra\":[null]}"},
      {"a member name with a quote", WithMember("x\"y"), true, "{\"code\":0,\"x\\\"y\":1}"},
      {"a member name that reads as another", WithMember("\"code\""), true, "{\"\\\"code\\\"\":1,\"code\":0}"},
      {"a text beside the opened data", Parsed("{\"data\":\"[\\\"x\\\"]\",\"note\":\"[\\\"y\\\"]\"}"), true,
       "{\"data\":[\"x\"],\"note\":\"[\\\"y\\\"]\"}"},
      {"a real of 16 integer digits", Parsed("{\"code\":0,\"n\":2147214836474036}"), true,
       "{\"code\":0,\"n\":2147214836474036.0}"},
      {"a real next to the largest double", Parsed("[1.7976931348623157e308]"), false, "[1.7976931348623157e+308]"},
      {"reals in the module's form", Parsed("{\"code\":0,\"n\":1e20,\"r\":2.5}"), true,
       "{\"code\":0,\"n\":1.000000000000000e+20,\"r\":2.50}"},
  };
  for (const auto& c : cases) {
    // The same opened text appears with both writers in the table: nested by the success writer,
    // quoted by the other.
    const std::string written = c.success ? WriteSuccessResultJson(c.value, LeadBytes()) : WriteResultJson(c.value);
    EXPECT_EQ(written, c.written) << c.what;
    EXPECT_TRUE(IsJsonText(written)) << c.what << ": " << written;
    // Where the module's own form says what the value holds, the result is that form byte for byte.
    const std::string moduleForm = WriteCompactJson(c.value);
    // The two forms may differ where the module's form would mislead, as with a message that
    // repeats code. Reals show it too: with fifteen decimals, as 1e20 is written, the largest
    // double would be 1.797693134862316e+308, which the next test lists as refused, so it is
    // expected with all its digits.
    if (ReadsBackAs(moduleForm, c.value)) EXPECT_EQ(written, moduleForm) << c.what;
    // The host's reader finds each member once, with the texts the gateway sent.
    Json::Value back;
    ASSERT_TRUE(ParseJson(written.c_str(), back)) << c.what;
    // A forged member would raise the count: a failure result has two members, and a third would
    // mean that the message broke out of its quotes.
    EXPECT_EQ(back.size(), c.value.size()) << c.what;
    // Left out for successes, where nested data comes back as an object or array while the
    // original value holds it as a string.
    if (!c.success) EXPECT_EQ(back, c.value) << c.what;
  }
}

TEST(ResultJson, TellsJsonFromTextsThatAreNot) {
  // Brackets 950 deep are refused and 800 deep accepted, so the nesting limit lies somewhere
  // between.
  const std::string deep = std::string(950, '[') + std::string(950, ']');
  const std::string nested = std::string(800, '[') + std::string(800, ']');
  const struct {
    std::string text;
    bool json;
  } cases[] = {
      {"{}", true}, {"[]", true}, {"\"x\"", true}, {"0", true}, {"-1.5e+3", true}, {"1E-2", true},
      {" {\"a\":[true,false,null]}\r\n", true}, {"\"\\uD83D\\uDE00\"", true}, {"\"\\u00e9\\/\\b\\f\\n\\r\\t\"", true},
      {"\"\xd5\xc5\xc8\xfd\"", true}, {"1e307", true}, {"-9.9e306", true}, {"1e-400", true}, {"0e999999", true},
      {"0.00012e310", true}, {"1e308", true}, {"1.7976931348623157e308", true}, {"1.797693134862316e308", false},
      {"17976931348623158e292", false}, {"-1e400", false}, {"823.4e306", false}, {"1e99999999999", false}, {"{\"a\":1,\"b\":{\"a\":2}}", true}, {nested, true},
      {"", false}, {"  ", false}, {"{", false}, {"01", false}, {"1.", false}, {".5", false}, {"-", false},
      {"+1", false}, {"1e", false}, {"{\"a\":1,\"a\":2}", false}, {"{\"a\":1,\"\\u0061\":2}", false},
      {"\"\\uD800\"", false}, {"\"\\uDC00\"", false}, {"\"\\uD800\\u0041\"", false}, {"\"\\u00G0\"", false},
      {"\"a\\x\"", false}, {"\"tab\there\"", false}, {"\"line\nbreak\"", false}, {"{\"a\":1}x", false},
      {"{}{}", false}, {"// note\n{}", false}, {"[1,]", false}, {"{\"a\":1,}", false}, {"'a'", false},
      {"nul", false}, {"NaN", false}, {"{a:1}", false}, {"{\"a\" 1}", false}, {deep, false},
      {std::string("\"a\0b\"", 5), false}, {"{\"a\\u0000\":1}", false}, {"[\"a\\u0000\"]", true},
  };
  // Cut to 40 characters so that a failing row of 1,900 brackets stays readable.
  for (const auto& c : cases) EXPECT_EQ(IsJsonText(c.text), c.json) << c.text.substr(0, 40);
}

// Sealed text of raw plain blocks under the demo data key, for pads that sealing never makes.
std::string SealBlocks(const std::vector<unsigned char>& plain) {
  // SM4 has 32 rounds and uses one 32-bit key word in each.
  std::uint32_t roundKeys[32];
  // The key characters are used as bytes, not decoded from hexadecimal, to match how the data key
  // is applied.
  Sm4SetKey(roundKeys, reinterpret_cast<const unsigned char*>(kDataKey));
  std::vector<unsigned char> cipher(plain.size());
  // The length is passed in blocks of 16 bytes, so the plain text has to be a multiple of 16. No
  // pad is added, which leaves the last bytes to the caller.
  Sm4CryptBlocks(roundKeys, plain.data(), cipher.data(), plain.size() / 16);
  std::string hex;
  for (unsigned char byte : cipher) {
    // High half first: the byte 0xAB gives "A" and then "B".
    hex += "0123456789ABCDEF"[byte >> 4];
    hex += "0123456789ABCDEF"[byte & 15];
  }
  return hex;
}

std::vector<unsigned char> BlockEndingIn(std::vector<unsigned char> tail) {
  // The tail may have at most 16 bytes; a longer one would wrap the unsigned subtraction into a
  // huge size. A tail of {3, 3, 3} follows 13 letters x, which are the text left once the pad is
  // removed.
  std::vector<unsigned char> block(16 - tail.size(), 'x');
  block.insert(block.end(), tail.begin(), tail.end());
  return block;
}

std::string Lower(std::string text) {
  // Changes A to F alone, which is enough for hexadecimal digits.
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
  return text;
}

TEST(OpenPayloadChecked, OpensOnlyWholeBlocksOfHexadecimalWithAValidPad) {
  const std::string sealedObject = Seal("{\"a\":1}");
  // The last byte gives the pad length, from 1 to 16, and all pad bytes have to equal it. {2, 3,
  // 2} asks for two bytes of 2 but has a 3 before the last; 0 and 17 are out of range. A text of
  // exactly 16 bytes gets a whole extra block of pad. Empty input opens to an empty text and is
  // not a failure.
  const struct {
    const char* what;
    std::string sealed;
    bool opened;
    std::string text;
  } cases[] = {
      {"sealed by the module", sealedObject, true, "{\"a\":1}"},
      {"lower case", Lower(sealedObject), true, "{\"a\":1}"},
      {"a whole pad block", Seal("0123456789abcdef"), true, "0123456789abcdef"},
      {"empty", "", true, ""},
      {"not hexadecimal", std::string(32, 'Z'), false, ""},
      {"a digit replaced", sealedObject.substr(0, 31) + "G", false, ""},
      {"odd length", sealedObject.substr(0, 31), false, ""},
      {"part of a block", sealedObject.substr(0, 30), false, ""},
      {"pad bytes that differ", SealBlocks(BlockEndingIn({2, 3, 2})), false, ""},
      {"pad byte 0", SealBlocks(BlockEndingIn({0})), false, ""},
      {"pad byte 17", SealBlocks(BlockEndingIn({17})), false, ""},
      {"a valid pad of 3", SealBlocks(BlockEndingIn({3, 3, 3})), true, std::string(13, 'x')},
      {"sealed under another key", "00112233445566778899AABBCCDDEEFF", false, ""},
  };
  for (const auto& c : cases) {
    // Filled with 0x7f and not zero, so an empty text after a refusal shows that the call itself
    // wrote the terminator. Two digits make one byte, which leaves ample room.
    std::vector<char> plain(c.sealed.size() + 1, '\x7f');
    EXPECT_EQ(OpenPayloadChecked(kDataKey, c.sealed.c_str(), static_cast<int>(c.sealed.size()), plain.data()),
              c.opened)
        << c.what;
    EXPECT_EQ(std::string(plain.data()), c.text) << c.what;
  }
}

TEST(ParseJson, RefusesMemberNamesThatHoldANul) {
  const struct {
    const char* text;
    bool parses;
  } cases[] = {
      {"{\"appId\\u0000\":\"X\"}", false},
      {"{\"data\":{\"QrMode\":1,\"a\":{\"b\\u0000c\":1}}}", false},
      {"[{\"\\u0000\":1}]", false},
      {"{\"a\":\"value\\u0000tail\"}", true},
      {"{\"a\\u0001\":1}", true},
  };
  for (const auto& c : cases) {
    Json::Value value;
    EXPECT_EQ(ParseJson(c.text, value), c.parses) << c.text;
  }
}

}  // namespace
