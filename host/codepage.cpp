// codepage.cpp: the host's code page of a call, the conversions that follow it, the in-place conversions and
// fixed texts, over the platform's converters of the system's ANSI code page.
#include "host/codepage.h"

#include <cstring>

#include "host/unicode.h"

namespace {

// The host's code page of the calling thread's call in progress (other threads, a gateway's in a test, keep
// their own).
thread_local HostCodePage g_hostCodePage = HostCodePage::kAnsi;
// The scopes open on the calling thread: the outermost one keeps the system's code page for the call.
thread_local int g_scopeDepth = 0;

bool HostSpeaksUtf8() { return g_hostCodePage == HostCodePage::kUtf8; }

}  // namespace

HostCodePageScope::HostCodePageScope(HostCodePage page) : previous_(g_hostCodePage) {
  g_hostCodePage = page;
  if (g_scopeDepth++ == 0) KeepSystemCodePage();
}

HostCodePageScope::~HostCodePageScope() {
  if (--g_scopeDepth == 0) ForgetSystemCodePage();
  g_hostCodePage = previous_;
}

HostCodePage CallHostCodePage() { return g_hostCodePage; }

std::string AnsiToUtf8(const std::string& ansiText) {
  return HostSpeaksUtf8() ? SanitiseUtf8(ansiText) : SystemAnsiToUtf8(ansiText);
}

std::string Utf8ToAnsi(const std::string& utf8Text) {
  return HostSpeaksUtf8() ? SanitiseUtf8(utf8Text) : Utf8ToSystemAnsi(utf8Text);
}

std::string AnsiCodePageName() { return HostSpeaksUtf8() ? "UTF-8" : SystemCodePageName(); }

LeadBytes AnsiLeadBytes() { return HostSpeaksUtf8() ? LeadBytes() : SystemLeadBytes(); }

bool AnsiToUtf8Within(char* text, std::size_t capacity) {
  const std::string utf8 = AnsiToUtf8(text);
  if (utf8.size() + 1 > capacity) return false;
  std::memcpy(text, utf8.c_str(), utf8.size() + 1);
  return true;
}

void Utf8ToAnsiInPlace(char* text) {
  std::size_t length = std::strlen(text);
  // Utf8ToAnsi gives ASCII as it is: a leading run of ASCII stays, and the conversion starts after it (an
  // ASCII byte ends every character before it): no copy of what may be most of a large answer.
  const std::size_t kept = AsciiRunLength(reinterpret_cast<const unsigned char*>(text), length);
  if (kept == length) return;
  text += kept;
  length -= kept;
  std::string ansi = Utf8ToAnsi(std::string(text, length));
  // The ANSI form is never longer in the code pages hosts use; should one outgrow it, it is cut
  // rather than written past the text. Zero what it no longer uses, up to the old NUL.
  if (ansi.size() > length) ansi.resize(length);
  std::memcpy(text, ansi.data(), ansi.size());
  std::memset(text + ansi.size(), 0, length + 1 - ansi.size());
}

std::string FixedText(const char* utf8Text) { return Utf8ToAnsi(utf8Text); }
