// evp.h: the few EVP cipher calls the crypto tests use as their oracle, for the Windows build, where OpenSSL is
// not at hand: SM4-ECB only, over the independent reference in evp_sm4.cpp.
#pragma once

struct evp_cipher_st;
struct evp_cipher_ctx_st;
struct engine_st;
typedef struct evp_cipher_st EVP_CIPHER;
typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;
typedef struct engine_st ENGINE;

EVP_CIPHER_CTX* EVP_CIPHER_CTX_new();
void EVP_CIPHER_CTX_free(EVP_CIPHER_CTX* ctx);
const EVP_CIPHER* EVP_sm4_ecb();
int EVP_CIPHER_CTX_set_padding(EVP_CIPHER_CTX* ctx, int pad);

// As OpenSSL's: 1 on success, 0 on failure; the updates hold back a partial block (and, when decrypting
// with padding, the last whole block) for the next update or the final call.
int EVP_CipherInit_ex(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, ENGINE* engine, const unsigned char* key,
                      const unsigned char* iv, int enc);
int EVP_CipherUpdate(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in, int inl);
int EVP_CipherFinal_ex(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl);
int EVP_EncryptInit_ex(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, ENGINE* engine, const unsigned char* key,
                       const unsigned char* iv);
int EVP_EncryptUpdate(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in, int inl);
