// limits.h: the module's limits, result codes and the fixed texts more than one layer writes, in one place.
#pragma once

#include <cstddef>

// The size of each large per-call block (envelope, payload, answer, scan text): a text and its NUL must fit.
constexpr std::size_t kTextBlockSize = 10485760;
// The size of the per-call message buffer (the transport's error text and the terminal's MAC text).
constexpr std::size_t kMessageSize = 4096;
// The sizes of the three module-wide buffers.
constexpr std::size_t kGatewayUrlSize = 512;
constexpr std::size_t kAppKeySize = 512;
constexpr std::size_t kResultCodeSize = 128;
// A scanned voucher code is accepted at exactly this many characters.
constexpr std::size_t kScannedCodeLength = 28;
// The most values an answer may hold (each member, element and the root count one): each costs the
// reader some hundred bytes where the text spends as few as two, so beyond this the answer is refused
// as malformed before it is parsed. An answer's own members are a few dozen; its data travels sealed,
// as one text.
constexpr std::size_t kMostAnswerValues = 500000;

// Result codes, the texts the exported functions return.
constexpr const char* kCodeSuccess = "0000";
constexpr const char* kCodeBadRequest = "-1";
constexpr const char* kCodeBadScan = "-2";
constexpr const char* kCodeTransport = "-3";
constexpr const char* kCodeBadAnswer = "-4";
constexpr const char* kCodeRefused = "-5";
constexpr const char* kCodeModule = "-6";

// Fixed texts (UTF-8 here; shown in the ANSI code page) written by more than one layer.
constexpr const char* kTextAnswerMalformed = "返回报文格式错";
constexpr const char* kTextTooLong = "报文过长";

static_assert(kTextBlockSize == 10 * 1024 * 1024, "the 10 MiB block is what hosts size their buffers by");
static_assert(kMessageSize < kTextBlockSize && kScannedCodeLength < kMessageSize, "a message fits any block");
static_assert(kGatewayUrlSize <= kMessageSize && kAppKeySize <= kMessageSize, "settings fit a message");
static_assert(kResultCodeSize > sizeof "0000", "every result code and its NUL fit the code buffer");
