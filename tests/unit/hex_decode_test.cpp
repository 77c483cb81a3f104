// hex_decode_test.cpp: the SSSE3 hexadecimal decoder against the table-driven one, lane by lane and on random
// texts, apart and in place.
#include "crypto/hex_decode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr unsigned char kSentinel = 0xEE;

// What a decoder did to a text: its result and every byte of an output area of `room` bytes (or, in place,
// of the text's own buffer).
struct Outcome {
  HexDecoded decoded;
  std::vector<unsigned char> area;

  bool operator==(const Outcome& other) const {
    return decoded.bytes == other.decoded.bytes && decoded.complete == other.decoded.complete &&
           area == other.area;
  }
};

using Decoder = HexDecoded (*)(const char*, unsigned char*);

Outcome DecodeApart(Decoder decode, const std::string& text) {
  Outcome outcome;
  outcome.area.assign(text.size() / 2 + 8, kSentinel);
  outcome.decoded = decode(text.c_str(), outcome.area.data());
  return outcome;
}

Outcome DecodeInPlace(Decoder decode, const std::string& text) {
  Outcome outcome;
  outcome.area.assign(text.begin(), text.end());
  outcome.area.push_back('\0');
  outcome.decoded = decode(reinterpret_cast<char*>(outcome.area.data()), outcome.area.data());
  return outcome;
}

// Both decoders on one text, apart and in place; the plain one is the reference.
void ExpectSameDecoding(const std::string& text) {
  const Outcome plain = DecodeApart(&DecodeHexPlain, text);
  EXPECT_TRUE(plain == DecodeApart(HexVectorPath(), text)) << '"' << text << '"';
  EXPECT_TRUE(DecodeInPlace(&DecodeHexPlain, text) == DecodeInPlace(HexVectorPath(), text)) << '"' << text << '"';
  // In place, the decoded bytes are those decoded apart.
  const Outcome inPlace = DecodeInPlace(&DecodeHexPlain, text);
  EXPECT_TRUE(std::equal(plain.area.begin(), plain.area.begin() + plain.decoded.bytes, inPlace.area.begin()));
}

class HexDecode : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HexVectorPath()) GTEST_SKIP() << "the processor has no hexadecimal vector path";
  }
};

TEST(HexDecodePlain, DecodesPairsCountsThemAndTellsHowItEnded) {
  struct Case {
    const char* text;
    std::size_t bytes;
    bool complete;
  };
  const Case cases[] = {
      {"", 0, true},     {"0aF9", 2, true},  {"0aF", 1, false}, {"0aFg", 1, false},
      {"g0aF", 0, false}, {"0a F9", 1, false}, {"0a\xC0\xB0", 1, false},
  };
  for (const Case& c : cases) {
    unsigned char bytes[8] = {};
    const HexDecoded decoded = DecodeHexPlain(c.text, bytes);
    EXPECT_EQ(decoded.bytes, c.bytes) << c.text;
    EXPECT_EQ(decoded.complete, c.complete) << c.text;
  }
}

// Every character value in every position of the first two chunks and the tail, among digits of both cases:
// each lane's range checks, the chunk boundary and the hand-over to the plain path.
TEST_F(HexDecode, EveryCharacterInEveryPositionDecodesAsThePlainPathDecodesIt) {
  const std::string digits = "0123456789abcdefABCDEF0123456789aBcDeFfEdCbA9876543210";
  for (std::size_t length : {16u, 17u, 32u, 37u}) {
    const std::string base = digits.substr(0, length);
    for (std::size_t at = 0; at < length; ++at) {
      for (int c = 1; c < 256; ++c) {
        std::string text = base;
        text[at] = static_cast<char>(c);
        ExpectSameDecoding(text);
        if (HasFailure()) return;
      }
    }
  }
}

TEST_F(HexDecode, RandomTextsDecodeAsThePlainPathDecodesThem) {
  std::mt19937 random(1307);
  const std::string digits = "0123456789abcdefABCDEF";
  // Characters next to the digits' ranges, and bytes with the top bit set.
  const std::string strangers = "/:@G`g \x7f\x80\xb0\xc1\xff";
  for (int round = 0; round < 20000; ++round) {
    const std::size_t length = random() % 300;
    std::string text(length, '0');
    for (char& c : text) c = digits[random() % digits.size()];
    if (length > 0 && random() % 2) text[random() % length] = strangers[random() % strangers.size()];
    ExpectSameDecoding(text);
    if (HasFailure()) return;
  }
}

TEST_F(HexDecode, LongTextsDecodeCompletely) {
  std::mt19937 random(77);
  const std::string digits = "0123456789abcdefABCDEF";
  for (std::size_t length : {4096u, 65536u + 2, 1u << 20}) {
    std::string text(length, '0');
    for (char& c : text) c = digits[random() % digits.size()];
    const Outcome plain = DecodeApart(&DecodeHexPlain, text);
    EXPECT_TRUE(plain.decoded.complete);
    EXPECT_EQ(plain.decoded.bytes, length / 2);
    EXPECT_TRUE(plain == DecodeApart(HexVectorPath(), text)) << length;
  }
}

}  // namespace
