// codepage_win.cpp: the system's ANSI code page <-> UTF-8 through UTF-16 with MultiByteToWideChar and
// WideCharToMultiByte (CP_ACP, CP_UTF8, no flags): the platform's own replacement rules, except that a
// lead byte standing alone becomes "?" before the conversion, so that it cannot take the byte after it.
#include "host/codepage.h"

#include <windows.h>

#include <string>

namespace {

std::wstring ToUtf16(UINT page, const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(page, 0, text.data(), length, nullptr, 0);
  if (units <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(page, 0, text.data(), length, &wide[0], units);
  return wide;
}

std::string FromUtf16(UINT page, const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int units = static_cast<int>(wide.size());
  const int bytes = WideCharToMultiByte(page, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string text(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(page, 0, wide.data(), units, &text[0], bytes, nullptr, nullptr);
  return text;
}

// The text with every lead byte that has no second byte after it replaced by "?". The platform would
// take the next byte, whatever it is, as the second byte (a quote or a line break included).
std::string WithLoneLeadBytesReplaced(const std::string& text) {
  const LeadBytes leadBytes = SystemLeadBytes();
  std::string out = text;
  const auto* bytes = reinterpret_cast<const unsigned char*>(out.data());
  const unsigned char* const end = bytes + out.size();
  for (const unsigned char* p = bytes; p < end;) {
    const std::size_t length = AnsiCharLength(leadBytes, p, end);
    if (length == 1 && leadBytes.isLead[*p]) out[static_cast<std::size_t>(p - bytes)] = '?';
    p += length;
  }
  return out;
}

}  // namespace

std::string SystemCodePageName(const SystemCodePage&) { return std::to_string(GetACP()); }

// The system's code page is the system's own, not a setting: nothing to read per call.
SystemCodePage ReadSystemCodePage() { return SystemCodePage(); }

bool SystemCodePageIsKnown() { return true; }

void ReleaseKeptConverters() {}  // the system's conversions keep nothing of ours

LeadBytes SystemLeadBytes(const SystemCodePage&) {
  LeadBytes leadBytes;
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    leadBytes.isLead[byte] = IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(byte)) != FALSE;
  }
  return leadBytes;
}

std::string SystemAnsiToUtf8(const SystemCodePage&, const std::string& ansiText) {
  return FromUtf16(CP_UTF8, ToUtf16(CP_ACP, WithLoneLeadBytesReplaced(ansiText)));
}

std::string Utf8ToSystemAnsi(const SystemCodePage&, const std::string& utf8Text) {
  return FromUtf16(CP_ACP, ToUtf16(CP_UTF8, utf8Text));
}
