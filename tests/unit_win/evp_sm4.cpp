// evp_sm4.cpp: an SM4-ECB reference for the tests' oracle on Windows, written from the cipher's published
// definition and sharing nothing with crypto/: the S-box is computed from its algebraic form (inversion in
// GF(2^8) modulo x^8+x^7+x^6+x^5+x^4+x^2+1 between two affine maps with the circulant matrix of row 0xD3 and
// the constant 0xD3), the rounds are the textbook ones on words, and the EVP calls follow OpenSSL's rules.
#include "openssl/evp.h"

#include <cstdint>
#include <cstring>
#include <vector>

struct evp_cipher_st {
  int blockSize;
};

struct evp_cipher_ctx_st {
  std::uint32_t roundKeys[32];
  bool encrypt = true;
  bool pad = true;
  std::vector<unsigned char> pending;  // bytes held back for the next update or the final call
};

namespace {

const evp_cipher_st kSm4Ecb = {16};

unsigned char MultiplyInField(unsigned char a, unsigned char b) {
  unsigned product = 0, x = a;
  for (; b; b >>= 1, x <<= 1) {
    if (x & 0x100) x ^= 0x1F5;
    if (b & 1) product ^= x;
  }
  return static_cast<unsigned char>(product);
}

unsigned char InverseInField(unsigned char a) {
  if (a == 0) return 0;
  for (unsigned b = 1; b < 256; ++b) {
    if (MultiplyInField(a, static_cast<unsigned char>(b)) == 1) return static_cast<unsigned char>(b);
  }
  return 0;
}

// y = A x + C, where row i of A is 0xD3 rotated right by i and bit 7 of y comes from row 0.
unsigned char Affine(unsigned char x) {
  unsigned y = 0;
  for (unsigned i = 0; i < 8; ++i) {
    const unsigned row = ((0xD3u >> i) | (0xD3u << (8 - i))) & 0xFF;
    unsigned parity = row & x;
    parity ^= parity >> 4;
    parity ^= parity >> 2;
    parity ^= parity >> 1;
    y |= (parity & 1) << (7 - i);
  }
  return static_cast<unsigned char>(y ^ 0xD3);
}

struct SBox {
  unsigned char value[256];
  SBox() {
    for (unsigned x = 0; x < 256; ++x) value[x] = Affine(InverseInField(Affine(static_cast<unsigned char>(x))));
  }
};

const SBox& TheSBox() {
  static const SBox box;
  return box;
}

std::uint32_t Rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

std::uint32_t Tau(std::uint32_t x) {
  const unsigned char* s = TheSBox().value;
  return (std::uint32_t{s[x >> 24]} << 24) | (std::uint32_t{s[(x >> 16) & 0xFF]} << 16) |
         (std::uint32_t{s[(x >> 8) & 0xFF]} << 8) | s[x & 0xFF];
}

std::uint32_t RoundT(std::uint32_t x) {
  const std::uint32_t b = Tau(x);
  return b ^ Rotl(b, 2) ^ Rotl(b, 10) ^ Rotl(b, 18) ^ Rotl(b, 24);
}

std::uint32_t KeyT(std::uint32_t x) {
  const std::uint32_t b = Tau(x);
  return b ^ Rotl(b, 13) ^ Rotl(b, 23);
}

std::uint32_t Word(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void PutWord(std::uint32_t w, unsigned char* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(w >> (24 - 8 * i));
}

void ExpandKey(const unsigned char* key, std::uint32_t rk[32]) {
  static const std::uint32_t fk[4] = {0xA3B1BAC6, 0x56AA3350, 0x677D9197, 0xB27022DC};
  std::uint32_t k[36];
  for (int i = 0; i < 4; ++i) k[i] = Word(key + 4 * i) ^ fk[i];
  for (int i = 0; i < 32; ++i) {
    std::uint32_t ck = 0;
    for (int j = 0; j < 4; ++j) ck = (ck << 8) | static_cast<std::uint32_t>(((4 * i + j) * 7) % 256);
    k[i + 4] = k[i] ^ KeyT(k[i + 1] ^ k[i + 2] ^ k[i + 3] ^ ck);
    rk[i] = k[i + 4];
  }
}

void CryptBlock(const std::uint32_t rk[32], bool encrypt, const unsigned char* in, unsigned char* out) {
  std::uint32_t x[36];
  for (int i = 0; i < 4; ++i) x[i] = Word(in + 4 * i);
  for (int i = 0; i < 32; ++i) x[i + 4] = x[i] ^ RoundT(x[i + 1] ^ x[i + 2] ^ x[i + 3] ^ rk[encrypt ? i : 31 - i]);
  for (int i = 0; i < 4; ++i) PutWord(x[35 - i], out + 4 * i);
}

// Transforms the whole blocks of `pending`, keeping back `keep` of them (and any partial block).
int TransformPending(EVP_CIPHER_CTX* ctx, unsigned char* out, std::size_t keep) {
  const std::size_t whole = ctx->pending.size() / 16;
  const std::size_t done = whole > keep ? whole - keep : 0;
  for (std::size_t i = 0; i < done; ++i) CryptBlock(ctx->roundKeys, ctx->encrypt, &ctx->pending[16 * i], out + 16 * i);
  ctx->pending.erase(ctx->pending.begin(), ctx->pending.begin() + static_cast<std::ptrdiff_t>(16 * done));
  return static_cast<int>(16 * done);
}

}  // namespace

EVP_CIPHER_CTX* EVP_CIPHER_CTX_new() { return new evp_cipher_ctx_st(); }

void EVP_CIPHER_CTX_free(EVP_CIPHER_CTX* ctx) { delete ctx; }

const EVP_CIPHER* EVP_sm4_ecb() { return &kSm4Ecb; }

int EVP_CIPHER_CTX_set_padding(EVP_CIPHER_CTX* ctx, int pad) {
  ctx->pad = pad != 0;
  return 1;
}

int EVP_CipherInit_ex(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, ENGINE*, const unsigned char* key,
                      const unsigned char*, int enc) {
  if (!ctx || cipher != &kSm4Ecb || !key) return 0;
  ExpandKey(key, ctx->roundKeys);
  ctx->encrypt = enc != 0;
  ctx->pending.clear();
  return 1;
}

int EVP_CipherUpdate(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in, int inl) {
  if (inl < 0) return 0;
  ctx->pending.insert(ctx->pending.end(), in, in + inl);
  // Decrypting with padding keeps the last whole block back: it holds the pad.
  const std::size_t keep = !ctx->encrypt && ctx->pad && ctx->pending.size() % 16 == 0 ? 1 : 0;
  *outl = TransformPending(ctx, out, keep);
  return 1;
}

int EVP_CipherFinal_ex(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl) {
  *outl = 0;
  if (!ctx->pad) return ctx->pending.empty() ? 1 : 0;
  if (ctx->encrypt) {
    const std::size_t padLength = 16 - ctx->pending.size();
    ctx->pending.insert(ctx->pending.end(), padLength, static_cast<unsigned char>(padLength));
    *outl = TransformPending(ctx, out, 0);
    return 1;
  }
  if (ctx->pending.size() != 16) return 0;
  unsigned char block[16];
  CryptBlock(ctx->roundKeys, false, ctx->pending.data(), block);
  ctx->pending.clear();
  const unsigned padLength = block[15];
  if (padLength < 1 || padLength > 16) return 0;
  for (unsigned i = 16 - padLength; i < 16; ++i) {
    if (block[i] != padLength) return 0;
  }
  std::memcpy(out, block, 16 - padLength);
  *outl = static_cast<int>(16 - padLength);
  return 1;
}

int EVP_EncryptInit_ex(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, ENGINE* engine, const unsigned char* key,
                       const unsigned char* iv) {
  return EVP_CipherInit_ex(ctx, cipher, engine, key, iv, 1);
}

int EVP_EncryptUpdate(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in, int inl) {
  return EVP_CipherUpdate(ctx, out, outl, in, inl);
}
