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

// The bytes that start a double-byte character in the ANSI code page, one flag per byte value.
struct LeadBytes {
  bool isLead[256] = {};
};

// The system's ANSI code page as the settings gave it when it was read (POSIX: LUMORA_CODEPAGE, else the
// locale's codeset; Win32: the system's own, nothing to read). Plain data that a call reads once and keeps, so
// that its conversions read no setting; `kept` is false when the name was too long to keep (each conversion
// then reads the settings).
struct SystemCodePage {
  bool kept = false;
  int kind = 0;
  char name[64] = {};
};

// Reads the system's code page from the settings now (platform files). Throws nothing.
SystemCodePage ReadSystemCodePage();

// The code pages of one call: the host's (the ANSI code page or UTF-8) and the system's, read from the settings
// when the object is made. The call owns one and hands it to every step that converts a text, so that calls on
// several threads at once each convert by their own; nothing about a call is kept per thread or per process.
class CallCodePage {
 public:
  explicit CallCodePage(HostCodePage host) : host_(host), system_(ReadSystemCodePage()) {}

  HostCodePage host() const { return host_; }
  const SystemCodePage& system() const { return system_; }

  // The host's code page <-> UTF-8 (AnsiToUtf8 and Utf8ToAnsi below say how).
  std::string ToUtf8(const std::string& hostText) const;
  std::string FromUtf8(const std::string& utf8Text) const;
  // The in-place forms (Utf8ToAnsiInPlace, AnsiToUtf8Within below).
  void FromUtf8InPlace(char* text) const;
  bool ToUtf8Within(char* text, std::size_t capacity) const;
  // The name of the host's code page ("UTF-8" for a Unicode host) and its lead bytes.
  std::string Name() const;
  LeadBytes Leads() const;
  // One of the module's fixed texts (kept in UTF-8 in the source) in the host's code page.
  std::string Fixed(const char* utf8Text) const { return FromUtf8(utf8Text); }

 private:
  HostCodePage host_;
  SystemCodePage system_;
};

// The functions below convert as a call of an ANSI host made now would (CallCodePage(HostCodePage::kAnsi)):
// for tools, tests and direct callers outside calls; the pipeline converts through its call's CallCodePage.
//
// The host's code page <-> UTF-8. In the ANSI code page invalid input bytes and characters the target
// lacks become "?"; a lead byte that stands alone becomes one "?" and the byte after it is converted on its
// own. In UTF-8 both give the text with each byte of a malformed sequence as "?" (SanitiseUtf8). Utf8ToAnsi
// never gives more bytes than its input, and gives ASCII as it is.
std::string AnsiToUtf8(const std::string& ansiText);
std::string Utf8ToAnsi(const std::string& utf8Text);

// The system's ANSI code page <-> UTF-8 whatever the call's host code page (codepage_posix.cpp /
// codepage_win.cpp): what the narrow Win32 calls of the window layer take. The forms without a SystemCodePage
// read the settings now.
std::string SystemAnsiToUtf8(const SystemCodePage& page, const std::string& ansiText);
std::string Utf8ToSystemAnsi(const SystemCodePage& page, const std::string& utf8Text);
std::string SystemAnsiToUtf8(const std::string& ansiText);
std::string Utf8ToSystemAnsi(const std::string& utf8Text);

// In-place forms over a NUL-terminated text. Utf8ToAnsiInPlace zeroes the bytes its result no
// longer uses; AnsiToUtf8Within converts in a buffer of `capacity` bytes, and leaves the text
// unchanged and answers false when the UTF-8 form and its NUL would not fit.
void Utf8ToAnsiInPlace(char* text);
bool AnsiToUtf8Within(char* text, std::size_t capacity);

// The name of the ANSI code page in use (the setting or locale on POSIX, the number on Win32): texts made for
// one name stay valid while it does not change.
std::string AnsiCodePageName();

// The ANSI code page's lead bytes: none in a single-byte code page or UTF-8.
LeadBytes AnsiLeadBytes();

// The system's ANSI code page: its name and lead bytes (platform files).
std::string SystemCodePageName(const SystemCodePage& page);
LeadBytes SystemLeadBytes(const SystemCodePage& page);
std::string SystemCodePageName();
LeadBytes SystemLeadBytes();

// Whether the code page set for the system's texts is one the module converts: false only when the setting
// LUMORA_CODEPAGE (POSIX) names a code page that is neither the module's own nor one iconv converts to and from
// UTF-8, where every text would pass in UTF-8 instead. Win32: always true (the code page is the system's).
bool SystemCodePageIsKnown();
// POSIX: whether the module converts the code page `name` (as SystemCodePageIsKnown judges the setting).
bool IsKnownCodePage(const std::string& name);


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

// One of the module's fixed texts (kept in UTF-8 in the source) in the ANSI code page.
std::string FixedText(const char* utf8Text);
