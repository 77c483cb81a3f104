// codepage.h: conversions between the host's code page and UTF-8: the system's ANSI code page, or UTF-8 for
// the calls of the Unicode entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// The code page of the host's texts in one call: the ANSI code page (LumoraTrans, LumoraTransEx) or UTF-8
// (LumoraTransUtf8, LumoraTransW).
enum class HostCodePage { kAnsi, kUtf8 };

// Sets the host's code page of the calling thread for its lifetime and restores the one before it (a call
// nested in another has its own); the conversions below, the lead bytes, the fixed texts and the code page's
// name follow it on that thread. The outermost scope of a thread also reads the system's code page from the
// settings once, for every conversion within it (KeepSystemCodePage).
class HostCodePageScope {
 public:
  explicit HostCodePageScope(HostCodePage page);
  ~HostCodePageScope();
  HostCodePageScope(const HostCodePageScope&) = delete;
  HostCodePageScope& operator=(const HostCodePageScope&) = delete;

 private:
  HostCodePage previous_;
};

// The host's code page of the calling thread's call in progress (kAnsi outside calls).
HostCodePage CallHostCodePage();

// The host's code page <-> UTF-8. In the ANSI code page invalid input bytes and characters the target
// lacks become "?"; a lead byte that stands alone becomes one "?" and the byte after it is converted on its
// own. In UTF-8 both give the text with each byte of a malformed sequence as "?" (SanitiseUtf8). Utf8ToAnsi
// never gives more bytes than its input, and gives ASCII as it is.
std::string AnsiToUtf8(const std::string& ansiText);
std::string Utf8ToAnsi(const std::string& utf8Text);

// The system's ANSI code page <-> UTF-8 whatever the call's host code page (codepage_posix.cpp /
// codepage_win.cpp): what the narrow Win32 calls of the window layer take.
std::string SystemAnsiToUtf8(const std::string& ansiText);
std::string Utf8ToSystemAnsi(const std::string& utf8Text);

// In-place forms over a NUL-terminated text. Utf8ToAnsiInPlace zeroes the bytes its result no
// longer uses; AnsiToUtf8Within converts in a buffer of `capacity` bytes, and leaves the text
// unchanged and answers false when the UTF-8 form and its NUL would not fit.
void Utf8ToAnsiInPlace(char* text);
bool AnsiToUtf8Within(char* text, std::size_t capacity);

// The bytes that start a double-byte character in the ANSI code page, one flag per byte value.
struct LeadBytes {
  bool isLead[256] = {};
};

// The name of the host's code page in use (the setting or locale on POSIX, the number on Win32; "UTF-8" in a
// call of a Unicode entry): texts made for one name stay valid while it does not change.
std::string AnsiCodePageName();

// The host's code page's lead bytes: none in a single-byte code page or UTF-8.
LeadBytes AnsiLeadBytes();

// The system's ANSI code page: its name and lead bytes (platform files).
std::string SystemCodePageName();
LeadBytes SystemLeadBytes();

// Whether the code page set for the system's texts is one the module converts: false only when the setting
// LUMORA_CODEPAGE (POSIX) names a code page that is neither the module's own nor one iconv converts to and from
// UTF-8, where every text would pass in UTF-8 instead. Win32: always true (the code page is the system's).
bool SystemCodePageIsKnown();
// POSIX: whether the module converts the code page `name` (as SystemCodePageIsKnown judges the setting).
bool IsKnownCodePage(const std::string& name);

// The system's code page of the calling thread's call (platform files): KeepSystemCodePage reads it from the
// settings (POSIX: LUMORA_CODEPAGE, else the locale's) and keeps it until ForgetSystemCodePage, so that a
// call's conversions read no setting; outside that, each conversion reads the settings. Neither throws.
void KeepSystemCodePage();
void ForgetSystemCodePage();

// Closes and forgets what the conversions keep between calls (on POSIX the iconv descriptors and the lead
// bytes found per code page; Win32 keeps nothing), at unload. Later conversions open them again.
void ReleaseKeptConverters();

// Whether `byte` can follow a lead byte as the second byte of its character. In the double-byte code
// pages hosts use (936, 932, 949, 950) second bytes are 0x40 and above, 0x7F and 0xFF excepted; before
// any other byte, or at the end of the text, a lead byte stands alone and is no character.
inline bool IsAnsiSecondByte(unsigned char byte) { return byte >= 0x40 && byte != 0x7F && byte != 0xFF; }

// The length of the character that starts at `at` (before `end`): 2 for a lead byte and its second
// byte, else 1.
inline std::size_t AnsiCharLength(const LeadBytes& leadBytes, const unsigned char* at, const unsigned char* end) {
  return leadBytes.isLead[*at] && end - at > 1 && IsAnsiSecondByte(at[1]) ? 2 : 1;
}

// The length of the run of ASCII bytes (below 0x80) that starts at `p`, at most `length`; eight bytes
// at a time.
inline std::size_t AsciiRunLength(const unsigned char* p, std::size_t length) {
  std::size_t run = 0;
  for (; run + 8 <= length; run += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + run, 8);
    if (word & 0x8080808080808080ULL) break;
  }
  while (run < length && p[run] < 0x80) ++run;
  return run;
}

// One of the module's fixed texts (kept in UTF-8 in the source) in the host's code page.
std::string FixedText(const char* utf8Text);
