// codepage.cpp: a call's code pages and the conversions that follow them, the in-place conversions and fixed
// texts, over the platform's converters of the system's ANSI code page.
#include "host/codepage.h"

#include <cstring>

#include "host/unicode.h"

namespace {

// An ANSI host's code page as the settings give it now: what the free functions convert by.
CallCodePage AnsiNow() { return CallCodePage(HostCodePage::kAnsi); }

}  // namespace

std::string CallCodePage::ToUtf8(const std::string& hostText) const {
  return host_ == HostCodePage::kUtf8 ? SanitiseUtf8(hostText) : SystemAnsiToUtf8(system_, hostText);
}

std::string CallCodePage::FromUtf8(const std::string& utf8Text) const {
  return host_ == HostCodePage::kUtf8 ? SanitiseUtf8(utf8Text) : Utf8ToSystemAnsi(system_, utf8Text);
}

std::string CallCodePage::Name() const {
  return host_ == HostCodePage::kUtf8 ? "UTF-8" : SystemCodePageName(system_);
}

LeadBytes CallCodePage::Leads() const {
  return host_ == HostCodePage::kUtf8 ? LeadBytes() : SystemLeadBytes(system_);
}

bool CallCodePage::ToUtf8Within(char* text, std::size_t capacity) const {
  const std::string utf8 = ToUtf8(text);
  if (utf8.size() + 1 > capacity) return false;
  std::memcpy(text, utf8.c_str(), utf8.size() + 1);
  return true;
}

void CallCodePage::FromUtf8InPlace(char* text) const {
  std::size_t length = std::strlen(text);
  // FromUtf8 gives ASCII as it is: a leading run of ASCII stays, and the conversion starts after it (an
  // ASCII byte ends every character before it): no copy of what may be most of a large answer.
  const std::size_t kept = AsciiRunLength(reinterpret_cast<const unsigned char*>(text), length);
  if (kept == length) return;
  text += kept;
  length -= kept;
  std::string ansi = FromUtf8(std::string(text, length));
  // The ANSI form is never longer in the code pages hosts use; should one outgrow it, it is cut
  // rather than written past the text. Zero what it no longer uses, up to the old NUL.
  if (ansi.size() > length) ansi.resize(length);
  std::memcpy(text, ansi.data(), ansi.size());
  std::memset(text + ansi.size(), 0, length + 1 - ansi.size());
}

std::string AnsiToUtf8(const std::string& ansiText) { return AnsiNow().ToUtf8(ansiText); }

std::string Utf8ToAnsi(const std::string& utf8Text) { return AnsiNow().FromUtf8(utf8Text); }

std::string AnsiCodePageName() { return AnsiNow().Name(); }

LeadBytes AnsiLeadBytes() { return AnsiNow().Leads(); }

bool AnsiToUtf8Within(char* text, std::size_t capacity) { return AnsiNow().ToUtf8Within(text, capacity); }

void Utf8ToAnsiInPlace(char* text) { AnsiNow().FromUtf8InPlace(text); }

std::string FixedText(const char* utf8Text) { return Utf8ToAnsi(utf8Text); }

std::string SystemAnsiToUtf8(const std::string& ansiText) { return SystemAnsiToUtf8(ReadSystemCodePage(), ansiText); }

std::string Utf8ToSystemAnsi(const std::string& utf8Text) { return Utf8ToSystemAnsi(ReadSystemCodePage(), utf8Text); }

std::string SystemCodePageName() { return SystemCodePageName(ReadSystemCodePage()); }

LeadBytes SystemLeadBytes() { return SystemLeadBytes(ReadSystemCodePage()); }
