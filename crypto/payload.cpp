// payload.cpp: data-key derivation, sealing (SM4-ECB, PKCS#7 pad, upper-case hex) and opening.
#include "crypto/payload.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "crypto/hex_decode.h"
#include "crypto/sm4.h"
#include "host/codepage.h"

namespace {

constexpr std::size_t kBlockSize = 16;
constexpr std::size_t kDataKeyLength = 32;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// A count given as a signed length; a negative one takes nothing.
std::size_t CountOf(int length) { return length > 0 ? static_cast<std::size_t>(length) : 0; }

std::size_t RoundUpToBlock(std::size_t count) { return (count + kBlockSize - 1) / kBlockSize * kBlockSize; }

// The round keys of a key text: its first 16 bytes, zeros after a NUL within them.
void ExpandKeyText(const char* keyText, std::uint32_t roundKeys[32]) {
  unsigned char key[kBlockSize] = {};
  std::memcpy(key, keyText, strnlen(keyText, kBlockSize));
  Sm4SetKey(roundKeys, key);
}

// ECB in place over `count` bytes, a whole number of blocks.
void CryptBlocks(const std::uint32_t roundKeys[32], unsigned char* bytes, std::size_t count) {
  Sm4CryptBlocks(roundKeys, bytes, bytes, count / kBlockSize);
}

// Appends the PKCS#7 pad for 16-byte blocks: 1 to 16 bytes, each holding the pad's length.
void AppendPad(std::string& text) {
  const std::size_t pad = kBlockSize - text.size() % kBlockSize;
  text.append(pad, static_cast<char>(pad));
}

// The sealed bytes of a plaintext: "}&{" made "},{", the text converted to UTF-8, padded and encrypted.
std::string SealedBytes(const char* keyText, const char* plainText, int length, const CallCodePage& page) {
  std::string work(plainText, strnlen(plainText, CountOf(length)));
  FixObjectSeparators(&work[0], page);
  work = page.ToUtf8(work);
  AppendPad(work);

  std::uint32_t roundKeys[32];
  ExpandKeyText(keyText, roundKeys);
  CryptBlocks(roundKeys, reinterpret_cast<unsigned char*>(&work[0]), work.size());
  return work;
}

// The two upper-case hexadecimal digits of each byte value, in memory order.
struct HexPairs {
  char pair[256][2] = {};
  constexpr HexPairs() {
    for (unsigned byte = 0; byte < 256; ++byte) {
      pair[byte][0] = kHexDigits[byte >> 4];
      pair[byte][1] = kHexDigits[byte & 0x0f];
    }
  }
};

// Writes 2N hexadecimal characters for the N bytes, without a NUL.
void WriteHex(const std::string& bytes, char* out) {
  static constexpr HexPairs kPairs{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::memcpy(out + 2 * i, kPairs.pair[static_cast<unsigned char>(bytes[i])], 2);
  }
}

// The sealed text of a plaintext, without a NUL: 2P upper-case hexadecimal characters.
std::string SealToHex(const char* keyText, const char* plainText, int length, const CallCodePage& page) {
  const std::string bytes = SealedBytes(keyText, plainText, length, page);
  std::string sealed(2 * bytes.size(), '\0');
  WriteHex(bytes, &sealed[0]);
  return sealed;
}

// The count of opened bytes: the decrypted data less its pad, whose length is the value of the
// last byte; 0 when that value is 0 or exceeds the data.
std::size_t OpenedCount(const unsigned char* plain, std::size_t n) {
  if (n == 0) return 0;
  const std::size_t pad = plain[n - 1];
  return pad == 0 || pad > n ? 0 : n - pad;
}

// True when the n decrypted bytes end in a PKCS#7 pad for 16-byte blocks: the last byte 1 to 16 and
// every pad byte equal to it.
bool HasValidPad(const unsigned char* plain, std::size_t n) {
  if (n == 0) return false;
  const std::size_t pad = plain[n - 1];
  if (pad == 0 || pad > kBlockSize || pad > n) return false;
  for (std::size_t i = n - pad; i < n; ++i) {
    if (plain[i] != pad) return false;
  }
  return true;
}

}  // namespace

void DeriveDataKey(const char* appId, const char* applicationKey, char* dataKey, const CallCodePage& page) {
  const std::string sealed = SealToHex(appId, applicationKey, static_cast<int>(strlen(applicationKey)), page);
  std::memcpy(dataKey, sealed.data(), kDataKeyLength);  // a sealed text has at least 32 characters
  dataKey[kDataKeyLength] = '\0';
}

bool SealPayload(const char* keyText, const char* plainText, int length, char* sealedText, std::size_t capacity,
                 const CallCodePage& page) {
  const std::string bytes = SealedBytes(keyText, plainText, length, page);
  if (2 * bytes.size() >= capacity) return false;  // the caller's zero fill must leave room for a NUL
  WriteHex(bytes, sealedText);  // straight into the caller's buffer
  return true;
}

void OpenPayload(const char* keyText, const char* sealedText, int length, char* plainText, const CallCodePage& page) {
  const std::size_t count = CountOf(length);
  std::memcpy(plainText, sealedText, count);
  plainText[count] = '\0';

  // The cipher area of n bytes rounded up to whole blocks: in place at the start of plainText, which holds
  // 2n characters and more from 15 bytes on, else a block of its own. Decoding stops at a bad character;
  // the bytes after it are zero.
  const std::size_t n = count / 2;
  const std::size_t area = RoundUpToBlock(n);
  unsigned char ownBlock[kBlockSize] = {};
  const bool inPlace = area <= count;
  unsigned char* data = inPlace ? reinterpret_cast<unsigned char*>(plainText) : ownBlock;
  const std::size_t decoded = DecodeHex(plainText, data).bytes;
  std::memset(data + decoded, 0, area - decoded);

  std::uint32_t roundKeys[32];
  ExpandKeyText(keyText, roundKeys);
  Sm4ReverseRoundKeys(roundKeys);
  CryptBlocks(roundKeys, data, area);

  // plainText as opening leaves it: the opened bytes, zeros up to n, then the rest of the sealed text's copy.
  const std::size_t opened = OpenedCount(data, n);
  if (inPlace) {
    std::memset(plainText + opened, 0, n - opened);
    std::memcpy(plainText + n, sealedText + n, area - n);  // the block fill overwrote these characters
  } else {
    std::memset(plainText, 0, n);
    std::memcpy(plainText, data, opened);
  }
  plainText[opened] = '\0';  // also ends the text when n is 0
  page.FromUtf8InPlace(plainText);
}

bool OpenPayloadChecked(const char* keyText, const char* sealedText, int length, char* plainText,
                        const CallCodePage& page) {
  const std::size_t count = CountOf(length);
  plainText[0] = '\0';
  if (count == 0) return true;
  if (count % (2 * kBlockSize) != 0) return false;
  std::memcpy(plainText, sealedText, count);
  plainText[count] = '\0';

  // Whole blocks: the n cipher bytes are decoded and decrypted in place at the start of plainText.
  const std::size_t n = count / 2;
  auto* data = reinterpret_cast<unsigned char*>(plainText);
  const HexDecoded decoded = DecodeHex(plainText, data);
  if (!decoded.complete || decoded.bytes != n) {  // a character that is not a digit, a NUL among them
    plainText[0] = '\0';
    return false;
  }
  std::uint32_t roundKeys[32];
  ExpandKeyText(keyText, roundKeys);
  Sm4ReverseRoundKeys(roundKeys);
  CryptBlocks(roundKeys, data, n);
  if (!HasValidPad(data, n)) {
    plainText[0] = '\0';
    return false;
  }
  // plainText as opening leaves it: the opened bytes, zeros up to n, then the rest of the sealed text's copy.
  const std::size_t opened = n - data[n - 1];
  std::memset(plainText + opened, 0, n - opened);
  page.FromUtf8InPlace(plainText);
  return true;
}

bool HexToBytes(const char* text, unsigned char* bytes) { return DecodeHex(text, bytes).complete; }

namespace {

// True when the byte at `at` starts a character of the text that begins at `text`. A byte below 0x40 is
// neither a lead byte nor a second byte, so the characters start afresh after the last such byte before `at`:
// only the bytes from there are walked.
bool StartsCharacter(const unsigned char* text, const unsigned char* at, const unsigned char* end,
                     const LeadBytes& leadBytes) {
  const unsigned char* p = at;
  while (p > text && p[-1] >= 0x40) --p;
  while (p < at) p += AnsiCharLength(leadBytes, p, end);
  return p == at;
}

}  // namespace

void FixObjectSeparators(char* text, const CallCodePage& page) {
  const LeadBytes leadBytes = page.Leads();
  auto* const begin = reinterpret_cast<unsigned char*>(text);
  const unsigned char* const end = begin + strlen(text);
  unsigned char* p = begin;
  // A "}" that is the second byte of a double-byte character is no brace.
  while ((p = static_cast<unsigned char*>(std::memchr(p, '}', static_cast<std::size_t>(end - p)))) != nullptr) {
    if (p[1] == '&' && p[2] == '{' && StartsCharacter(begin, p, end, leadBytes)) p[1] = ',';
    ++p;
  }
}
