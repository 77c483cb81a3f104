/* lumora.h: what a host program needs to call the voucher-query module (C or C++; ASCII only, so that
   compilers reading it in any code page see the same text). */
#ifndef LUMORA_H
#define LUMORA_H

#include <stddef.h> /* size_t, wchar_t */

/* The module's release: the packages' version and the tools' --version. (The DLL's version resource keeps the
   original module's file and product version 1.0.0.1 and names the release in its Comments.) */
#define LUMORA_VERSION "1.1.0"
#define LUMORA_VERSION_MAJOR 1
#define LUMORA_VERSION_MINOR 1

/*
 * The result codes, as the texts both functions return (compare with strcmp). The result JSON is
 * {"code":N,"codeMessage":TEXT} for every code but "0000" (N is the code as a number, except for "-5");
 * the texts are the module's fixed Chinese texts in the ANSI code page, listed in the README.
 *
 *   LUMORA_OK           "0000"  the gateway answered code 0 and its data was opened: the result is the
 *                               gateway's answer with codeMessage "transaction succeeded" (U+4EA4 U+6613
 *                               U+6210 U+529F) and the opened data in "data"
 *   LUMORA_BAD_REQUEST  "-1"    the request is not JSON, or its root, "data" or "extra" is not an object,
 *                               or "transType" is not text; nothing was sent
 *   LUMORA_BAD_SCAN     "-2"    no 28-character voucher code was scanned (no display, no skin, the window
 *                               closed, a scan of another length); nothing was sent. Hosts that pass the
 *                               code themselves set data.QrMode and data.ecQrCode
 *   LUMORA_TRANSPORT    "-3"    the HTTP exchange failed (connection, time-out, certificate, redirect,
 *                               an answer of 10485760 bytes or more); codeMessage is the transport's text
 *                               and the log's next lines say why
 *   LUMORA_BAD_ANSWER   "-4"    the gateway's answer is not its JSON, or its sealed data cannot be opened
 *                               (usually a wrong application key)
 *   LUMORA_REFUSED      "-5"    the gateway refused: the result's code and codeMessage are the gateway's
 *                               own code and message
 *   LUMORA_MODULE       "-6"    the module could not run the call: settings missing or malformed, a URL of
 *                               512 bytes or more, a text too long, memory exhausted, a result buffer too
 *                               small (LumoraTransEx), or a call made while this thread's call is running
 */
#define LUMORA_OK "0000"
#define LUMORA_BAD_REQUEST "-1"
#define LUMORA_BAD_SCAN "-2"
#define LUMORA_TRANSPORT "-3"
#define LUMORA_BAD_ANSWER "-4"
#define LUMORA_REFUSED "-5"
#define LUMORA_MODULE "-6"

#if defined(_WIN32)
#  define LUMORA_CALL __stdcall
#  if defined(LUMORA_BUILDING)
#    define LUMORA_API
#  else
#    define LUMORA_API __declspec(dllimport)
#  endif
#else
#  define LUMORA_CALL
#  define LUMORA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Runs one transaction against the gateway at `url` (at most 511 bytes).
 * `request` is the host's request JSON in the system's ANSI code page.
 * `result` receives the result JSON (ANSI code page, NUL-terminated): never
 * more than 10485760 bytes, its NUL included (a larger result ends "-6" with
 * the short failure JSON), so a buffer of that size is always enough.
 * Returns a constant text of the call's result code (LUMORA_OK "0000", "-1" ...
 * LUMORA_MODULE "-6", above), valid and unchanged for as long as the module is loaded.
 * Texts are byte-oriented (a second byte 0x5C is written as a backslash pair): hosts
 * that decode the result before they parse it call LumoraTransUtf8 or LumoraTransW.
 */
LUMORA_API const char* LUMORA_CALL LumoraTrans(const char* url, const char* request, char* result);

/*
 * The same call for hosts that know their buffer's size: never writes more than
 * `resultSize` bytes into `result`. When the result does not fit, it writes
 * {"code":-6,"codeMessage":...} (the message "result buffer too small",
 * U+7ED3 U+679C U+7F13 U+51B2 U+533A U+8FC7 U+5C0F, in the ANSI code page) if
 * that fits, and returns "-6". The returned text is constant, as for LumoraTrans.
 */
LUMORA_API const char* LUMORA_CALL LumoraTransEx(const char* url, const char* request, char* result,
                                                 size_t resultSize);

/*
 * The same call for Unicode hosts (.NET, Java, Python, Delphi 2009 and later
 * ...), which decode the result before they parse it: `url`, `requestUtf8` and
 * the result are UTF-8, whatever the ANSI code page or LUMORA_CODEPAGE, and
 * every character, beyond U+FFFF included, reaches the gateway and comes back
 * as it is. The same codes, texts (in UTF-8) and size rule as LumoraTransEx;
 * a request or URL that is not well-formed UTF-8 is refused ("-1", "-6").
 */
LUMORA_API const char* LUMORA_CALL LumoraTransUtf8(const char* url, const char* requestUtf8, char* result,
                                                   size_t resultSize);

#if defined(_WIN32)
/*
 * The same call in UTF-16, the Windows convention for Unicode hosts: never
 * writes more than `resultChars` wchar_t units into `result`, its NUL
 * included ({"code":-6,...} when the result does not fit). Returns a constant
 * wide text of the result code (L"0000", L"-1" ... L"-6"). A UTF-16 surrogate
 * without its pair in the request is refused with "-1".
 */
LUMORA_API const wchar_t* LUMORA_CALL LumoraTransW(const wchar_t* url, const wchar_t* request, wchar_t* result,
                                                   size_t resultChars);
#endif

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_H */
