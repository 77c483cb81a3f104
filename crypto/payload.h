// payload.h: sealing of the business data: data-key derivation, SM4-ECB with a PKCS#7 pad
// as upper-case hexadecimal text, and the reverse.
#pragma once

#include <cstddef>

#include "host/codepage.h"

// Derives the 32-character data key from the application identifier and key;
// dataKey receives 32 upper-case hexadecimal characters and a NUL.
void DeriveDataKey(const char* appId, const char* applicationKey, char* dataKey,
                   const CallCodePage& page = CallCodePage(HostCodePage::kAnsi));

// Seals the first `length` bytes of plainText (ending earlier at a NUL) under the
// first 16 characters of keyText: "}&{" becomes "},{", the text is converted to
// UTF-8, padded, encrypted and written as 2P hexadecimal characters with no NUL
// into a zero-filled buffer of `capacity` bytes. Writes nothing and answers false
// when the 2P characters and a NUL would not fit.
// The texts are in the host's code page of `page` (an ANSI host's as the settings give it now when not given).
bool SealPayload(const char* keyText, const char* plainText, int length, char* sealedText, std::size_t capacity,
                 const CallCodePage& page = CallCodePage(HostCodePage::kAnsi));

// Opens `length` characters of sealedText under the first 16 characters of keyText
// into plainText (at least length + 1 bytes), NUL-terminated, in the ANSI code page.
// A text whose last decrypted byte is 0 or larger than the data opens to an empty text.
void OpenPayload(const char* keyText, const char* sealedText, int length, char* plainText,
                 const CallCodePage& page = CallCodePage(HostCodePage::kAnsi));

// OpenPayload for a text that must be a sealed text: whole 16-byte blocks of hexadecimal digits
// (either case) whose last decrypted block ends in a valid PKCS#7 pad (its last byte 1 to 16 and
// every pad byte equal to it). Answers false, with an empty text in plainText, for any other text;
// an empty text opens to an empty text.
bool OpenPayloadChecked(const char* keyText, const char* sealedText, int length, char* plainText,
                        const CallCodePage& page = CallCodePage(HostCodePage::kAnsi));

// Decodes pairs of hexadecimal digits (either case) into bytes; false when it stops
// at a character that is not a hexadecimal digit (the bytes written before it stay).
bool HexToBytes(const char* text, unsigned char* bytes);

// Replaces every "}&{" in the text with "},{", in place; a "}" that is the second byte of a
// double-byte character in the ANSI code page is part of its character and stays.
void FixObjectSeparators(char* text, const CallCodePage& page = CallCodePage(HostCodePage::kAnsi));
