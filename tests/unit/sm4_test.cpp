// sm4_test.cpp: SM4 known answers, decryption with reversed round keys, in-place blocks, OpenSSL as oracle.
#include "crypto/sm4.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

using Block = std::array<unsigned char, 16>;

// Each pass reads two digits at hex + 2 * i, so the text must hold at least 32 hex digits; "01"
// and then "23" give the bytes 0x01 and 0x23. The width in %2x keeps a read from running on into
// the next byte's digits.
Block BlockFromHex(const char* hex) {
  Block block{};
  for (int i = 0; i < 16; ++i) {
    unsigned value = 0;
    std::sscanf(hex + 2 * i, "%2x", &value);
    block[i] = static_cast<unsigned char>(value);
  }
  return block;
}

std::string HexOf(const Block& block) {
  std::string hex;
  // Two digits and the NUL that snprintf adds.
  char pair[3];
  for (unsigned char byte : block) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

// Takes the generator by reference, so each call continues its sequence, and keeps the low eight
// bits of each number.
Block RandomBlock(std::mt19937& random) {
  Block block;
  for (auto& byte : block) byte = static_cast<unsigned char>(random());
  return block;
}

// One block encrypted by OpenSSL's own SM4, as an independent implementation.
Block EncryptWithOpenSsl(const Block& key, const Block& plain) {
  Block out{};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int written = 0;
  EXPECT_EQ(1, EVP_EncryptInit_ex(ctx, EVP_sm4_ecb(), nullptr, key.data(), nullptr));
  // No final call follows: without padding a whole block leaves nothing over, so the update alone
  // gives all 16 bytes.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EXPECT_EQ(1, EVP_EncryptUpdate(ctx, out.data(), &written, plain.data(), 16));
  EXPECT_EQ(16, written);
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

struct KnownAnswer {
  int iterations;
  const char* cipher;
};

TEST(Sm4, StandardExamplesGiveThePublishedResults) {
  const KnownAnswer cases[] = {
      {1, "681edf34d206965e86b3e94f536e4246"},
      {1000000, "595298c7c6fd271f0402f804c33d3f66"},
  };
  const Block key = BlockFromHex("0123456789abcdeffedcba9876543210");
  std::uint32_t roundKeys[32];
  Sm4SetKey(roundKeys, key.data());
  for (const auto& c : cases) {
    Block block = key;  // the example plaintext equals the example key
    // Each result is the next input. The block starts again from the key in each case, so the
    // million encryptions do not continue from the single one.
    for (int i = 0; i < c.iterations; ++i) Sm4CryptBlock(roundKeys, block.data(), block.data());
    EXPECT_EQ(c.cipher, HexOf(block)) << c.iterations << " encryptions";
  }
}

TEST(Sm4, ReversedRoundKeysDecryptAndMatchOpenSsl) {
  std::mt19937 random(20160301);
  std::vector<Block> keys = {Block{}, BlockFromHex("ffffffffffffffffffffffffffffffff")};
  for (int i = 0; i < 6; ++i) keys.push_back(RandomBlock(random));
  for (const Block& key : keys) {
    std::uint32_t roundKeys[32];
    Sm4SetKey(roundKeys, key.data());
    for (int j = 0; j < 4; ++j) {
      const Block plain = j == 0 ? Block{} : RandomBlock(random);
      Block cipher{}, back{};
      Sm4CryptBlock(roundKeys, plain.data(), cipher.data());
      EXPECT_EQ(HexOf(EncryptWithOpenSsl(key, plain)), HexOf(cipher)) << "key " << HexOf(key);
      Sm4ReverseRoundKeys(roundKeys);
      Sm4CryptBlock(roundKeys, cipher.data(), back.data());
      // Reversing twice restores the encryption order; without this the next plain block would be
      // encrypted with the decryption keys and differ from OpenSSL's result.
      Sm4ReverseRoundKeys(roundKeys);
      EXPECT_EQ(HexOf(plain), HexOf(back)) << "key " << HexOf(key);
    }
  }
}

TEST(Sm4, InPlaceBlockEqualsSeparateOutput) {
  std::mt19937 random(7);
  const Block key = RandomBlock(random);
  std::uint32_t roundKeys[32];
  Sm4SetKey(roundKeys, key.data());
  for (bool decrypt : {false, true}) {
    // The keys stay reversed, as the decrypting pass is the last. Its input need not be a real
    // ciphertext: any 16 bytes can be decrypted.
    if (decrypt) Sm4ReverseRoundKeys(roundKeys);
    const Block input = RandomBlock(random);
    Block separate{};
    Sm4CryptBlock(roundKeys, input.data(), separate.data());
    Block inPlace = input;
    Sm4CryptBlock(roundKeys, inPlace.data(), inPlace.data());
    EXPECT_EQ(HexOf(separate), HexOf(inPlace)) << (decrypt ? "decrypt" : "encrypt");
  }
}

}  // namespace
