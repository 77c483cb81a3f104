// codepage_posix.cpp: the system's ANSI code page <-> UTF-8. The ANSI code page is the setting LUMORA_CODEPAGE,
// else the codeset of the environment's locale, else UTF-8. GBK (code page 936) is converted exactly as
// the Windows API converts it (cp936.cpp); every other code page goes through iconv.
#include "host/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "host/cp936.h"
#include "host/platform.h"
#include "host/unicode.h"

namespace {

// The codeset named by a locale text such as "zh_CN.GBK" or "zh_CN.UTF-8@euro".
std::string CodesetOfLocale(const std::string& locale) {
  const std::size_t dot = locale.find('.');
  if (dot == std::string::npos) return "";
  const std::size_t at = locale.find('@', dot);
  return locale.substr(dot + 1, at == std::string::npos ? std::string::npos : at - dot - 1);
}

std::string AnsiCodePage() {
  std::string page = ReadSetting("LUMORA_CODEPAGE");
  if (!page.empty()) return page;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const std::string locale = ReadSetting(name);
    if (locale.empty()) continue;
    page = CodesetOfLocale(locale);
    return page.empty() ? "UTF-8" : page;
  }
  return "UTF-8";
}

// An iconv descriptor, opened once per pair of code pages and kept for the load ("-1" when iconv has no
// such conversion), and whether it gives every ASCII byte as itself.
struct KeptDescriptor {
  std::string to, from;
  iconv_t cd;
  bool asciiUnchanged;
};

const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

// What the conversions keep, made at first use and freed by ReleaseKeptConverters at unload: behind pointers,
// since the unload may run after the module's static objects are destroyed (the locks' destruction is trivial).
std::mutex g_descriptorsMutex;  // calls are serialised, but a host may call the conversions directly
std::vector<KeptDescriptor>* g_descriptors = nullptr;

template <typename Kept>
Kept& MadeOnFirstUse(Kept*& kept) {
  if (!kept) kept = new Kept();
  return *kept;
}

// Whether the descriptor converts the 128 ASCII bytes, together, into themselves.
bool KeepsAscii(iconv_t cd) {
  char ascii[128];
  for (int i = 0; i < 128; ++i) ascii[i] = static_cast<char>(i);
  char out[512];
  char* inPtr = ascii;
  char* outPtr = out;
  std::size_t inLeft = sizeof ascii, outLeft = sizeof out;
  const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  return rc != static_cast<std::size_t>(-1) && outPtr - out == 128 && std::memcmp(out, ascii, 128) == 0;
}

// The kept descriptor from `from` to `to`, opened on first use. The caller holds g_descriptorsMutex.
const KeptDescriptor& KeptDescriptorFor(const std::string& to, const std::string& from) {
  std::vector<KeptDescriptor>& descriptors = MadeOnFirstUse(g_descriptors);
  for (const KeptDescriptor& kept : descriptors) {
    if (kept.to == to && kept.from == from) return kept;
  }
  // Whatever may throw comes before the descriptor is opened.
  descriptors.reserve(descriptors.size() + 1);
  KeptDescriptor kept{to, from, kNoDescriptor, false};
  kept.cd = iconv_open(to.c_str(), from.c_str());
  // Exhausted memory is no unknown code page: the text must not pass on unconverted (and nothing is kept).
  if (kept.cd == kNoDescriptor && errno == ENOMEM) throw std::bad_alloc();
  kept.asciiUnchanged = kept.cd != kNoDescriptor && KeepsAscii(kept.cd);
  descriptors.push_back(std::move(kept));
  return descriptors.back();
}

// The use of one kept descriptor, in its initial state, for one conversion.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from)
      : lock_(g_descriptorsMutex), kept_(KeptDescriptorFor(to, from)), cd_(kept_.cd) {
    if (ok()) iconv(cd_, nullptr, nullptr, nullptr, nullptr);
  }
  bool ok() const { return cd_ != kNoDescriptor; }
  bool asciiUnchanged() const { return kept_.asciiUnchanged; }

  // Converts `length` bytes at `in`, appending to `out`; false if iconv stopped on a byte
  // sequence it cannot take (then `in`/`length` point at it).
  bool Convert(const char*& in, std::size_t& length, std::string& out) {
    char buffer[4096];
    while (length > 0) {
      char* inPtr = const_cast<char*>(in);
      char* outPtr = buffer;
      std::size_t outLeft = sizeof buffer;
      const std::size_t rc = iconv(cd_, &inPtr, &length, &outPtr, &outLeft);
      out.append(buffer, outPtr - buffer);
      in = inPtr;
      if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return false;
      }
    }
    return true;
  }

 private:
  std::lock_guard<std::mutex> lock_;
  const KeptDescriptor& kept_;
  const iconv_t cd_;
};

// A code page name in upper case without "-" and "_": "utf-8" and "UTF_8" are both "UTF8".
std::string NormalisedName(const std::string& page) {
  std::string upper;
  for (char c : page) if (c != '-' && c != '_') upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return upper;
}

bool IsUtf8(const std::string& page) { return NormalisedName(page) == "UTF8"; }

// The names of code page 936. GB2312 and GB18030 are other code pages and go through iconv.
bool IsCodePage936(const std::string& page) {
  const std::string name = NormalisedName(page);
  return name == "GBK" || name == "CP936" || name == "MS936" || name == "WINDOWS936";
}

// The lead bytes of an iconv code page: the bytes from 0x80 up that iconv takes for the start of an
// incomplete sequence when they stand alone.
LeadBytes ProbeLeadBytes(const std::string& page, bool& keep) {
  LeadBytes leadBytes;
  const iconv_t cd = iconv_open("UTF-8", page.c_str());
  keep = cd != kNoDescriptor || errno != ENOMEM;  // a page iconv lacks stays lacking; memory may come back
  if (cd == kNoDescriptor) return leadBytes;
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    char one = static_cast<char>(byte);
    char out[16];
    char* inPtr = &one;
    char* outPtr = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    leadBytes.isLead[byte] = rc == static_cast<std::size_t>(-1) && errno == EINVAL;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return leadBytes;
}

std::mutex g_leadBytesMutex;
std::vector<std::pair<std::string, LeadBytes>>* g_leadBytes = nullptr;  // per code page, found once

LeadBytes IconvLeadBytes(const std::string& page) {
  std::lock_guard<std::mutex> lock(g_leadBytesMutex);
  auto& found = MadeOnFirstUse(g_leadBytes);
  for (const auto& kept : found) {
    if (kept.first == page) return kept.second;
  }
  bool keep = false;
  const LeadBytes leadBytes = ProbeLeadBytes(page, keep);
  if (keep) found.emplace_back(page, leadBytes);
  return leadBytes;
}

}  // namespace

std::string SystemCodePageName() { return AnsiCodePage(); }

void ReleaseKeptConverters() {
  {
    std::lock_guard<std::mutex> lock(g_descriptorsMutex);
    if (g_descriptors) {
      for (const KeptDescriptor& kept : *g_descriptors) {
        if (kept.cd != kNoDescriptor) iconv_close(kept.cd);
      }
    }
    delete g_descriptors;
    g_descriptors = nullptr;
  }
  std::lock_guard<std::mutex> lock(g_leadBytesMutex);
  delete g_leadBytes;
  g_leadBytes = nullptr;
}

LeadBytes SystemLeadBytes() {
  const std::string page = AnsiCodePage();
  if (IsUtf8(page)) return LeadBytes();
  if (IsCodePage936(page)) {
    LeadBytes leadBytes;
    for (unsigned byte = 0x81; byte <= 0xFE; ++byte) leadBytes.isLead[byte] = true;
    return leadBytes;
  }
  return IconvLeadBytes(page);
}

std::string SystemAnsiToUtf8(const std::string& ansiText) {
  const std::string page = AnsiCodePage();
  if (IsUtf8(page)) return SanitiseUtf8(ansiText);
  if (IsCodePage936(page)) return Cp936ToUtf8(ansiText);
  Converter converter("UTF-8", page);
  if (!converter.ok()) return SanitiseUtf8(ansiText);
  const auto* bytes = reinterpret_cast<const unsigned char*>(ansiText.data());
  if (converter.asciiUnchanged() && AsciiRunLength(bytes, ansiText.size()) == ansiText.size()) return ansiText;
  std::string out;
  out.reserve(ansiText.size() + ansiText.size() / 2);
  const char* in = ansiText.data();
  std::size_t left = ansiText.size();
  while (!converter.Convert(in, left, out)) {
    out += '?';  // an invalid or incomplete byte sequence: one byte becomes "?"
    ++in;
    --left;
  }
  return out;
}

std::string Utf8ToSystemAnsi(const std::string& utf8Text) {
  // ASCII is itself in every conversion below (the UTF-8 check, code page 936, the iconv path's runs).
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8Text.data());
  if (AsciiRunLength(bytes, utf8Text.size()) == utf8Text.size()) return utf8Text;
  const std::string page = AnsiCodePage();
  if (IsUtf8(page)) return SanitiseUtf8(utf8Text);
  if (IsCodePage936(page)) return Utf8ToCp936(utf8Text);
  Converter converter(page, "UTF-8");
  if (!converter.ok()) return SanitiseUtf8(utf8Text);
  std::string out;
  out.reserve(utf8Text.size());
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8Text.data());
  std::size_t left = utf8Text.size();
  while (left > 0) {
    // ASCII runs pass through; every other character is converted on its own, so that a
    // character the code page lacks, or one whose form would be longer than its UTF-8
    // form, becomes "?" and the result never outgrows the text.
    const std::size_t run = AsciiRunLength(p, left);
    out.append(reinterpret_cast<const char*>(p), run);
    p += run;
    left -= run;
    if (left == 0) break;
    std::size_t n = Utf8SequenceLength(p, left);
    if (n == 0) { out += '?'; ++p; --left; continue; }
    const char* in = reinterpret_cast<const char*>(p);
    std::size_t inLeft = n;
    std::string one;
    if (converter.Convert(in, inLeft, one) && !one.empty() && one.size() <= n) out += one;
    else out += '?';
    p += n;
    left -= n;
  }
  return out;
}
