// payload.cpp: data-key derivation, sealing (SM4-ECB, PKCS#7 pad, upper-case hex) and opening.
#include "crypto/payload.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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

// The sealed text of a plaintext, without a NUL: 2P upper-case hexadecimal characters.
std::string SealToHex(const char* keyText, const char* plainText, int length) {
  std::string work(plainText, strnlen(plainText, CountOf(length)));
  FixObjectSeparators(&work[0]);
  work = AnsiToUtf8(work);
  AppendPad(work);

  std::uint32_t roundKeys[32];
  ExpandKeyText(keyText, roundKeys);
  CryptBlocks(roundKeys, reinterpret_cast<unsigned char*>(&work[0]), work.size());

  std::string sealed(2 * work.size(), '\0');
  for (std::size_t i = 0; i < work.size(); ++i) {
    const auto byte = static_cast<unsigned char>(work[i]);
    sealed[2 * i] = kHexDigits[byte >> 4];
    sealed[2 * i + 1] = kHexDigits[byte & 0x0f];
  }
  return sealed;
}

// The value of one hexadecimal digit of either case, or -1 for any other character.
int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

// The count of opened bytes: the decrypted data less its pad, whose length is the value of the
// last byte; 0 when that value is 0 or exceeds the data.
std::size_t OpenedCount(const std::vector<unsigned char>& plain, std::size_t n) {
  if (n == 0) return 0;
  const std::size_t pad = plain[n - 1];
  return pad == 0 || pad > n ? 0 : n - pad;
}

}  // namespace

void DeriveDataKey(const char* appId, const char* applicationKey, char* dataKey) {
  const std::string sealed = SealToHex(appId, applicationKey, static_cast<int>(strlen(applicationKey)));
  std::memcpy(dataKey, sealed.data(), kDataKeyLength);  // a sealed text has at least 32 characters
  dataKey[kDataKeyLength] = '\0';
}

bool SealPayload(const char* keyText, const char* plainText, int length, char* sealedText, std::size_t capacity) {
  const std::string sealed = SealToHex(keyText, plainText, length);
  if (sealed.size() >= capacity) return false;  // the caller's zero fill must leave room for a NUL
  std::memcpy(sealedText, sealed.data(), sealed.size());
  return true;
}

void OpenPayload(const char* keyText, const char* sealedText, int length, char* plainText) {
  const std::size_t count = CountOf(length);
  std::memcpy(plainText, sealedText, count);
  plainText[count] = '\0';

  // Decoding stops at a bad character; the bytes after it stay zero.
  const std::size_t n = count / 2;
  std::vector<unsigned char> data(RoundUpToBlock(n), 0);
  HexToBytes(plainText, data.data());

  std::uint32_t roundKeys[32];
  ExpandKeyText(keyText, roundKeys);
  Sm4ReverseRoundKeys(roundKeys);
  CryptBlocks(roundKeys, data.data(), data.size());

  const std::size_t opened = OpenedCount(data, n);
  std::memset(plainText, 0, n);
  std::copy_n(data.begin(), opened, plainText);
  plainText[opened] = '\0';  // also ends the text when n is 0
  Utf8ToAnsiInPlace(plainText);
}

bool HexToBytes(const char* text, unsigned char* bytes) {
  const std::size_t length = strlen(text);
  for (std::size_t i = 0; i < length; i += 2) {
    const int high = HexValue(text[i]);
    const int low = HexValue(text[i + 1]);  // the NUL when the length is odd
    if (high < 0 || low < 0) return false;
    bytes[i / 2] = static_cast<unsigned char>(16 * high + low);
  }
  return true;
}

void FixObjectSeparators(char* text) {
  for (std::size_t i = 0; text[i] != '\0'; ++i) {
    if (text[i] == '}' && text[i + 1] == '&' && text[i + 2] == '{') text[i + 1] = ',';
  }
}
