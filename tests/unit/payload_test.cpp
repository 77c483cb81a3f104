// payload_test.cpp: data key, sealing against OpenSSL's SM4-ECB, opening of good and damaged texts, hex decoding.
#include "crypto/payload.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// Five Chinese characters, "中文测试字": 10 bytes in GBK, 15 in UTF-8.
const std::string kChineseGbk = "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4\xD7\xD6";
const std::string kChineseUtf8 = "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95\xE5\xAD\x97";
const char* const kDataKey = kDemoDataKey;

// The sealed text of `length` bytes of text, through a zero-filled buffer.
std::string SealCut(const char* key, const std::string& text, int length) {
  // Room for the worst growth of double-byte text: GBK's two bytes become three in UTF-8, the pad
  // adds up to 16, each byte takes two hex digits, and one NUL ends the text. Ten GBK bytes give 2
  // * (15 + 16) + 1 = 63, where 33 are used.
  std::vector<char> buffer(2 * (text.size() * 3 / 2 + 16) + 1, 0);
  // The return value is dropped: a sealing that writes nothing leaves the zeros and reads as "",
  // which then differs from the expected hex.
  SealPayload(key, text.c_str(), length, buffer.data(), buffer.size());
  return buffer.data();
}

std::string Seal(const char* key, const std::string& text) {
  return SealCut(key, text, static_cast<int>(text.size()));
}

// The opened text, through a buffer of exactly length + 1 bytes so that any overrun is caught.
std::string Open(const char* key, const std::string& sealed) {
  // The '#' fill holds no NUL, so the text ends properly only if OpenPayload writes the NUL
  // itself, even for an empty sealed text with its buffer of one byte.
  std::vector<char> buffer(sealed.size() + 1, '#');
  OpenPayload(key, sealed.data(), static_cast<int>(sealed.size()), buffer.data());
  return buffer.data();
}

std::string Lower(std::string text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char above 0x7F may have.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string HexOf(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

// The SM4 key of a key text as bytes: its first 16 characters, zeros after a NUL.
std::string KeyBytesOf(const char* keyText) {
  std::string key(16, '\0');
  // strnlen stops at 16, so a longer key text is cut and a shorter one is never read past its NUL.
  std::memcpy(&key[0], keyText, strnlen(keyText, 16));
  return key;
}

// SM4-ECB by OpenSSL: with its PKCS#7 pad when `pad`, else whole blocks as they are.
std::string OpenSslCrypt(bool encrypt, const std::string& key, const std::string& data, bool pad) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // One block more than the data: a PKCS#7 pad adds a whole block when the length is already a
  // multiple of 16.
  std::string out(data.size() + 16, '\0');
  int first = 0, last = 0;
  EXPECT_EQ(1, EVP_CipherInit_ex(ctx, EVP_sm4_ecb(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key.data()), nullptr, encrypt ? 1 : 0));
  // Has to follow the init call, which sets up the context. With the pad off, EVP_CipherFinal_ex
  // fails unless the data is whole blocks, so callers with `pad` false must pass multiples of 16
  // bytes.
  EVP_CIPHER_CTX_set_padding(ctx, pad ? 1 : 0);
  EXPECT_EQ(1, EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(&out[0]), &first,
                                reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())));
  EXPECT_EQ(1, EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(&out[first]), &last));
  EVP_CIPHER_CTX_free(ctx);
  // `first` and `last` count the bytes really written; without the cut the spare zeros would turn
  // up in the hex.
  out.resize(first + last);
  return out;
}

// Neither converts the code page nor rewrites separators: callers pass the bytes that they expect
// SealPayload to encrypt after its own conversions.
std::string OracleSeal(const char* keyText, const std::string& utf8) {
  return HexOf(OpenSslCrypt(true, KeyBytesOf(keyText), utf8, true));
}

// Printable ASCII without "&", so that no text holds "}&{".
std::string RandomAscii(std::mt19937& random, std::size_t length) {
  std::string text;
  while (text.size() < length) {
    // Gives the codes 32 to 126. A dropped "&" is drawn again by the loop, so the text still gets
    // exactly `length` characters.
    const char c = static_cast<char>(' ' + random() % 95);
    if (c != '&') text += c;
  }
  return text;
}

// Fixes the code page for every test, so that results do not hang on the machine's setting. Tests
// on GBK text set their own value over it in their body.
class Payload : public ::testing::Test {
 protected:
  ScopedSetting codePage_{"LUMORA_CODEPAGE", "UTF-8"};
};

TEST_F(Payload, DemoCredentialsGiveTheReferenceValues) {
  char dataKey[33];
  // Without a NUL in the fill, the comparison below holds only if DeriveDataKey ends its 32 hex
  // digits with one.
  std::memset(dataKey, 'x', sizeof dataKey);
  DeriveDataKey(kDemoAppId, kDemoAppKey, dataKey);
  EXPECT_STREQ(kDataKey, dataKey);

  struct Case { const char* text; const char* sealed; };
  const Case cases[] = {
      {"{}", "AD622938F8FBAABE9561A418BC4DEA9B"},
      {"", "D56DAEF134A51C31643E749634C1DF44"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.sealed, Seal(dataKey, c.text)) << '"' << c.text << '"';
}

TEST_F(Payload, SealingMatchesOpenSslSm4EcbWithPkcs7) {
  std::mt19937 random(32907);
  for (std::size_t length : {0, 1, 15, 16, 17, 31, 32, 33, 4000, 4096}) {
    const std::string text = RandomAscii(random, length);
    const std::string sealed = Seal(kDataKey, text);
    // Text that fills its last block gets a whole block of pad: 15 bytes seal to 32 digits, but 16
    // bytes to 2 * (16 / 16 + 1) * 16 = 64.
    EXPECT_EQ(2 * (length / 16 + 1) * 16, sealed.size()) << length;
    EXPECT_EQ(OracleSeal(kDataKey, text), sealed) << length;
  }
}

TEST_F(Payload, PadIsComputedOnTheUtf8FormOfTheAnsiText) {
  ScopedSetting gbk("LUMORA_CODEPAGE", "GBK");
  const std::string sealed = Seal(kDataKey, kChineseGbk);
  EXPECT_EQ(32u, sealed.size());  // 15 UTF-8 bytes and one pad byte
  EXPECT_EQ(OracleSeal(kDataKey, kChineseUtf8), sealed);
  EXPECT_EQ(kChineseGbk, Open(kDataKey, sealed));
}

TEST_F(Payload, ObjectSeparatorsAreRewrittenBeforeSealing) {
  struct Case { const char* text; const char* asSealed; };
  const Case cases[] = {
      {"[{\"a\":1}&{\"b\":2}]", "[{\"a\":1},{\"b\":2}]"},
      {"}&{}&{", "},{},{"},
      {"}&{", "},{"},
      {"}&&{", "}&&{"},
      {"} &{", "} &{"},
      {"}& {", "}& {"},
      {"a&b}&", "a&b}&"},
      {"&{", "&{"},
  };
  for (const auto& c : cases) {
    std::string fixed = c.text;
    // Works in the string's own buffer; one character replaces one, so the length stays valid.
    FixObjectSeparators(&fixed[0]);
    EXPECT_EQ(c.asSealed, fixed) << c.text;
    // Passes the text as first written, to show that SealPayload does the rewriting itself.
    // Opening then returns the commas, as the "&" is not restored.
    const std::string sealed = Seal(kDataKey, c.text);
    EXPECT_EQ(OracleSeal(kDataKey, c.asSealed), sealed) << c.text;
    EXPECT_EQ(c.asSealed, Open(kDataKey, sealed)) << c.text;
  }
}

// The rewrite walks the text's double-byte characters (GBK here): a "}" that is the second byte of a
// character stays, whatever stands before it. Random texts of the bytes that matter, against a walk over every
// character from the start.
TEST_F(Payload, ObjectSeparatorsAreFoundWhereTheCharactersStart) {
  ScopedSetting gbk("LUMORA_CODEPAGE", "GBK");
  auto walkFromTheStart = [](std::string text) {
    std::size_t i = 0;
    while (i < text.size()) {
      const auto lead = static_cast<unsigned char>(text[i]);
      const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
      const bool pair = lead >= 0x81 && lead <= 0xFE && next >= 0x40 && next != 0x7F && next != 0xFF;
      if (!pair && text.compare(i, 3, "}&{") == 0) text[i + 1] = ',';
      i += pair ? 2 : 1;
    }
    return text;
  };
  const unsigned char alphabet[] = {'}', '&', '{', 'a', '"', ':', 0x40, 0x7D, 0x7F, 0x81, 0xB0, 0xD6, 0xFE, 0xFF};
  std::mt19937 random(4242);
  for (int n = 0; n < 20000; ++n) {
    std::string text(1 + random() % 24, ' ');
    for (char& c : text) c = static_cast<char>(alphabet[random() % sizeof alphabet]);
    std::string fixed = text;
    FixObjectSeparators(&fixed[0]);
    ASSERT_EQ(walkFromTheStart(text), fixed) << testing::PrintToString(text);
  }
}

TEST_F(Payload, OnlyTheGivenLengthUpToANulIsSealed) {
  struct Case { std::string text; int length; const char* sealedAs; };
  const Case cases[] = {
      {"abcdef", 3, "abc"},
      {std::string("ab\0cd", 5), 5, "ab"},
      {"abcdef", 0, ""},
      {"abcdef", -5, ""},
  };
  for (const auto& c : cases) {
    // The length is an upper limit and a NUL ends the text sooner: "ab\0cd" with length 5 seals as
    // "ab". A negative length acts as 0 and still yields one block of pad.
    EXPECT_EQ(OracleSeal(kDataKey, c.sealedAs), SealCut(kDataKey, c.text, c.length)) << c.length;
  }
}

TEST_F(Payload, OnlyTheFirstSixteenCharactersOfAKeyTextCount) {
  const std::string text = "{\"x\":\"key rule\"}";
  const std::string base = Seal("0123456789ABCDEF", text);
  EXPECT_EQ(base, Seal("0123456789ABCDEFxyz", text));
  EXPECT_EQ(base, Seal("0123456789ABCDEF0123456789ABCDEF", text));
  // Differs in the 16th character, the last one that counts.
  EXPECT_NE(base, Seal("0123456789ABCDEE", text));
  // A short key text is taken up to its NUL, zeros after it.
  EXPECT_EQ(OracleSeal("abc", text), Seal("abc", text));
  EXPECT_EQ(OracleSeal("", text), Seal("", text));

  char first[33], second[33];
  DeriveDataKey("DEMO000000000000AAAAAAAAAAAAAAAA", "00112233445566778899AABBCCDDEEFF", first);
  // Shares only the first 16 characters of both texts with the call above, so equal results show
  // that the rest of each is ignored.
  DeriveDataKey("DEMO000000000000BBBBBBBBBBBBBBBB", "0011223344556677FFFFFFFFFFFFFFFF", second);
  EXPECT_STREQ(first, second);
  // How the data key comes about: the first 16 characters of the app id are the SM4 key, those of
  // the app key are the single block encrypted without a pad, and the hex of the result is the key
  // text.
  EXPECT_STREQ(HexOf(OpenSslCrypt(true, "DEMO000000000000", "0011223344556677", false)).c_str(), first);
}

TEST_F(Payload, SealedTextsRoundTrip) {
  std::mt19937 random(5);
  for (int i = 0; i < 40; ++i) {
    const std::string text = RandomAscii(random, random() % 300);
    const std::string sealed = Seal(kDataKey, text);
    EXPECT_EQ(text, Open(kDataKey, sealed));
    EXPECT_EQ(text, Open(kDataKey, Lower(sealed)));
  }
}

TEST_F(Payload, LongTextsAreNotLimitedToAFixedArea) {
  ScopedSetting gbk("LUMORA_CODEPAGE", "GBK");
  std::string text;
  for (int i = 0; i < 40000; ++i) text += kChineseGbk;  // 400,000 GBK bytes, 600,000 in UTF-8
  // 600,000 bytes are exactly 37,500 blocks, so a full pad block follows: 600,016 bytes, two
  // digits each, and the NUL.
  std::vector<char> sealed(2 * 600016 + 1, 0);
  SealPayload(kDataKey, text.c_str(), static_cast<int>(text.size()), sealed.data(), sealed.size());
  EXPECT_EQ(2u * 600016, strlen(sealed.data()));
  EXPECT_EQ(text, Open(kDataKey, sealed.data()));
}

TEST_F(Payload, SealingWithinACapacityNeedsRoomForTheNul) {
  struct Case { std::size_t capacity; bool fits; };
  const Case cases[] = {{33, true}, {32, false}, {0, false}, {100, true}};
  for (const auto& c : cases) {
    // The buffer has 100 bytes whatever capacity is passed, so a refusal comes from the capacity
    // alone, and the zeros show that it left no text behind.
    std::vector<char> buffer(100, 0);
    EXPECT_EQ(c.fits, SealPayload(kDataKey, "{}", 2, buffer.data(), c.capacity)) << c.capacity;
    EXPECT_EQ(c.fits ? "AD622938F8FBAABE9561A418BC4DEA9B" : "", std::string(buffer.data())) << c.capacity;
  }
}

// Builds the hex text of given plaintext blocks encrypted without a pad.
std::string CipherHexOf(const std::string& plainBlocks) {
  return HexOf(OpenSslCrypt(true, KeyBytesOf(kDataKey), plainBlocks, false));
}

// With n decrypted bytes, a last byte p from 1 to n leaves the first n - p bytes, up to any NUL; 0
// or more than n opens as "". The other pad bytes are not compared, and p may exceed a block: 32
// bytes with p = 20 leave 12, "0123456789ab".
TEST_F(Payload, OpeningTakesThePadLengthFromTheLastByteAlone) {
  const std::string sixteen = "0123456789abcdef";
  struct Case { const char* name; std::string hex; std::string opened; };
  const Case cases[] = {
      {"pad 0", CipherHexOf(sixteen.substr(0, 15) + '\0'), ""},
      {"pad 17 in one block", CipherHexOf(sixteen.substr(0, 15) + '\x11'), ""},
      {"pad 0xff", CipherHexOf(sixteen.substr(0, 15) + '\xff'), ""},
      {"pad 16, whole block", CipherHexOf(std::string(16, '\x10')), ""},
      {"pad 3 after other bytes", CipherHexOf("hello world!\x07\x01\x02\x03"), "hello world!\x07"},
      {"pad 20 over two blocks", CipherHexOf(sixteen + "ABCDEFGHIJKLMNO\x14"), "0123456789ab"},
      {"pad 32 is the whole data", CipherHexOf(sixteen + "ABCDEFGHIJKLMNO\x20"), ""},
      {"pad 33 over two blocks", CipherHexOf(sixteen + "ABCDEFGHIJKLMNO\x21"), ""},
      {"NUL inside ends the text", CipherHexOf(std::string("ab\0cd", 5) + std::string(11, '\x0b')), "ab"},
      {"odd length: last character ignored", CipherHexOf("hello" + std::string(11, '\x0b')) + "F", "hello"},
      {"empty", "", ""},
      {"one character", "A", ""},
      {"one character, not a digit", "Z", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.opened, Open(kDataKey, c.hex)) << c.name;
    EXPECT_EQ(c.opened, Open(kDataKey, Lower(c.hex))) << c.name;
  }
}

TEST_F(Payload, OpeningOfAnOddCountOfBytesDecryptsTheLastBlockWithZeroFill) {
  // 20 characters give 10 bytes; the block is decrypted with 6 zero bytes after them and the
  // pad length is its 10th byte. Search the cipher bytes for a block that opens to printable text.
  const std::string key = KeyBytesOf(kDataKey);
  std::mt19937 random(10);
  for (int attempt = 0; attempt < 200000; ++attempt) {
    // Bytes 10 to 15 stay zero, matching the fill that OpenPayload is expected to use.
    std::string cipher(16, '\0');
    for (int i = 0; i < 10; ++i) cipher[i] = static_cast<char>(random());
    const std::string plain = OpenSslCrypt(false, key, cipher, false);
    const unsigned pad = static_cast<unsigned char>(plain[9]);
    // The pad counts back from the 10 given bytes, not from 16: a pad of 4 leaves 6 characters. A
    // pad of 10 is passed over because its empty result would look like a refusal.
    if (pad < 1 || pad > 9) continue;
    const std::string opened = plain.substr(0, 10 - pad);
    // Printable text only: a NUL would cut the opened string short, and bytes above 0x7F might not
    // survive the code page conversion.
    if (!std::all_of(opened.begin(), opened.end(), [](char c) { return c >= ' ' && c <= '~'; })) continue;
    EXPECT_EQ(opened, Open(kDataKey, HexOf(cipher.substr(0, 10)))) << "pad " << pad;
    return;
  }
  // Running out of attempts must fail, or the test would pass with nothing compared.
  FAIL() << "no cipher block found";
}

TEST_F(Payload, OpeningKeepsTheBytesDecodedBeforeABadCharacter) {
  // Two blocks: the first decodes whole; a bad character starts the second, which stays zero.
  // Pick a key under which the zero block decrypts to a last byte of 17..32, so the opened text
  // is a known prefix of the first block.
  const std::string first = "0123456789abcdef";
  for (int attempt = 0; attempt < 2000; ++attempt) {
    // "key-" and twelve digits make exactly 16 characters, so the changing digits all count and
    // each attempt tries a different key.
    const std::string keyText = "key-" + std::to_string(100000000000 + attempt);
    const std::string zeroPlain = OpenSslCrypt(false, KeyBytesOf(keyText.c_str()), std::string(16, '\0'), false);
    const unsigned pad = static_cast<unsigned char>(zeroPlain[15]);
    // Below 17 the opened text would reach into the decrypted zero block; above 32 the pad exceeds
    // the data and nothing opens.
    if (pad < 17 || pad > 32) continue;
    // 32 good digits, then "G" and 31 valid ones: the length still says 32 bytes, but the sevens
    // must not be decoded. A pad of 20 then leaves 32 - 20 = 12 characters of the first block.
    const std::string hex = HexOf(OpenSslCrypt(true, KeyBytesOf(keyText.c_str()), first, false)) + "G" +
                            std::string(31, '7');
    EXPECT_EQ(first.substr(0, 32 - pad), Open(keyText.c_str(), hex)) << keyText << " pad " << pad;
    return;
  }
  FAIL() << "no key found";
}

// Opening works in the caller's buffer; what it leaves there is fixed: the opened text, zeros up to half the
// sealed length, the rest of the sealed text's copy, its NUL. Lengths around 15 bytes cross from a block of
// its own to the buffer itself; a damaged text stops the decoding early.
TEST_F(Payload, OpeningLeavesTheBufferAsDescribed) {
  std::mt19937 random(2207);
  for (std::size_t length = 0; length <= 48; ++length) {
    const std::string text = RandomAscii(random, length);
    const std::string sealed = Seal(kDataKey, text);
    for (std::size_t cut : {sealed.size(), std::size_t{29}, std::size_t{31}, std::size_t{33}, std::size_t{3}}) {
      for (int damage : {-1, 5, 30}) {
        if (cut > sealed.size()) continue;
        std::string given = sealed.substr(0, cut);
        if (damage >= 0 && static_cast<std::size_t>(damage) < given.size()) given[damage] = 'x';
        std::vector<char> buffer(given.size() + 1, '#');
        OpenPayload(kDataKey, given.data(), static_cast<int>(given.size()), buffer.data());
        const std::size_t n = given.size() / 2;
        const std::size_t opened = strnlen(buffer.data(), n);
        SCOPED_TRACE("length " + std::to_string(length) + ", cut " + std::to_string(cut) + ", damage " +
                     std::to_string(damage));
        if (damage < 0 && cut == sealed.size()) EXPECT_EQ(std::string(buffer.data()), text);
        EXPECT_EQ(std::string(n - opened, '\0'), std::string(buffer.data() + opened, n - opened));
        EXPECT_EQ(given.substr(n), std::string(buffer.data() + n, given.size() - n));
        EXPECT_EQ(buffer.back(), '\0');
      }
    }
  }
}

TEST_F(Payload, HexToBytesDecodesPairsAndStopsAtABadCharacter) {
  struct Case { const char* text; bool result; std::vector<unsigned char> written; };
  const Case cases[] = {
      {"00ff7Fa0Bc", true, {0x00, 0xff, 0x7f, 0xa0, 0xbc}},
      {"", true, {}},
      {"0G", false, {}},
      {"G0", false, {}},
      {"abc", false, {0xab}},
      {"12 34", false, {0x12}},
      {"12-4", false, {0x12}},
  };
  for (const auto& c : cases) {
    // The 0xEE fill shows how far the writing went. A pair is stored only when both its digits are
    // good: "0G" writes nothing, while "abc" stores 0xab before its lone digit makes the result
    // false.
    std::vector<unsigned char> bytes(8, 0xEE);
    EXPECT_EQ(c.result, HexToBytes(c.text, bytes.data())) << c.text;
    std::vector<unsigned char> expected = c.written;
    expected.resize(8, 0xEE);
    EXPECT_EQ(expected, bytes) << c.text;
  }
}

}  // namespace
