// codepage_posix.cpp: the system's ANSI code page <-> UTF-8. The ANSI code page is the setting LUMORA_CODEPAGE,
// else the codeset of the environment's locale, else UTF-8, read once per call (at every conversion outside
// calls). GBK (code page 936) is converted exactly as the Windows API converts it (cp936.cpp); every other code
// page goes through iconv.
#include "host/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "host/cp936.h"
#include "host/unicode.h"

namespace {

// How the system's code page is converted.
enum class PageKind { kUtf8, kCodePage936, kIconv };

// A code page's name as the settings give it: a part of a setting's value, or a literal.
struct PageName {
  const char* text;
  std::size_t length;
};

constexpr PageName kUtf8Page = {"UTF-8", 5};

// The codeset named by a locale text such as "zh_CN.GBK" or "zh_CN.UTF-8@euro"; UTF-8 when it names none.
PageName CodesetOfLocale(const char* locale) {
  const char* dot = std::strchr(locale, '.');
  if (!dot) return kUtf8Page;
  const char* at = std::strchr(dot + 1, '@');
  const std::size_t length = at ? static_cast<std::size_t>(at - dot - 1) : std::strlen(dot + 1);
  return length == 0 ? kUtf8Page : PageName{dot + 1, length};
}

// The setting LUMORA_CODEPAGE, else the codeset of the first of LC_ALL, LC_CTYPE and LANG that is set, else
// UTF-8. Reads the environment without allocating.
PageName ReadPageName() {
  const char* page = std::getenv("LUMORA_CODEPAGE");
  if (page && *page) return {page, std::strlen(page)};
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* locale = std::getenv(name);
    if (locale && *locale) return CodesetOfLocale(locale);
  }
  return kUtf8Page;
}

// A code page name in upper case without "-" and "_": "utf-8" and "UTF_8" are both "UTF8".
std::string NormalisedName(const std::string& page) {
  std::string upper;
  for (char c : page) if (c != '-' && c != '_') upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return upper;
}

// UTF-8, code page 936 (GBK and its other names; GB2312 and GB18030 are other code pages), or iconv's.
PageKind KindOfPage(const std::string& page) {
  const std::string name = NormalisedName(page);
  if (name == "UTF8") return PageKind::kUtf8;
  if (name == "GBK" || name == "CP936" || name == "MS936" || name == "WINDOWS936") return PageKind::kCodePage936;
  return PageKind::kIconv;
}

// A name longer than this is not kept in a SystemCodePage: each conversion then reads the settings.
constexpr std::size_t kLongestKeptName = sizeof(SystemCodePage::name) - 1;

// The system's code page for one conversion: the call's, when it was kept, else the settings' now.
class SystemPage {
 public:
  explicit SystemPage(const SystemCodePage& call) {
    if (call.kept) {
      name_ = call.name;
      kind_ = static_cast<PageKind>(call.kind);
      return;
    }
    const PageName page = ReadPageName();
    read_.assign(page.text, page.length);
    name_ = read_.c_str();
    kind_ = KindOfPage(read_);
  }
  SystemPage(const SystemPage&) = delete;
  SystemPage& operator=(const SystemPage&) = delete;

  const char* name() const { return name_; }
  PageKind kind() const { return kind_; }

 private:
  std::string read_;  // the name read now, when none is kept
  const char* name_;
  PageKind kind_;
};

// The iconv descriptors of one pair of code pages, kept for the load: whether iconv has the conversion at all,
// whether it gives every ASCII byte as itself, and the descriptors not in use. A conversion takes one out for
// its length and puts it back, so that conversions on several threads never share a descriptor (iconv keeps
// its shift state in it) and hold the lock only to take and to give back.
struct KeptDescriptors {
  std::string to, from;
  bool available;
  bool asciiUnchanged;
  std::vector<iconv_t> idle;
};

const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);
// The most idle descriptors kept per pair: one per call that converts at the same moment, within reason.
constexpr std::size_t kMostIdleDescriptors = 8;

// What the conversions keep, made at first use and freed by ReleaseKeptConverters at unload: behind pointers,
// since the unload may run after the module's static objects are destroyed (the locks' destruction is trivial).
std::mutex g_descriptorsMutex;
std::vector<KeptDescriptors>* g_descriptors = nullptr;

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

// Opens a descriptor; kNoDescriptor when iconv has no such conversion. Exhausted memory is no unknown code page:
// the text must not pass on unconverted.
iconv_t OpenDescriptor(const char* to, const char* from) {
  const iconv_t cd = iconv_open(to, from);
  if (cd == kNoDescriptor && errno == ENOMEM) throw std::bad_alloc();
  return cd;
}

// The kept descriptors from `from` to `to`, the pair found out on first use. The caller holds g_descriptorsMutex.
KeptDescriptors& KeptDescriptorsFor(const char* to, const char* from) {
  std::vector<KeptDescriptors>& pairs = MadeOnFirstUse(g_descriptors);
  for (KeptDescriptors& kept : pairs) {
    if (kept.to == to && kept.from == from) return kept;
  }
  // Whatever may throw comes before the descriptor is opened.
  pairs.reserve(pairs.size() + 1);
  KeptDescriptors kept{to, from, false, false, {}};
  kept.idle.reserve(kMostIdleDescriptors);
  const iconv_t cd = OpenDescriptor(to, from);
  kept.available = cd != kNoDescriptor;
  kept.asciiUnchanged = kept.available && KeepsAscii(cd);
  if (kept.available) kept.idle.push_back(cd);
  pairs.push_back(std::move(kept));
  return pairs.back();
}

// A descriptor of the pair, in its initial state, for the length of one conversion.
class Converter {
 public:
  Converter(const char* to, const char* from) {
    {
      std::lock_guard<std::mutex> lock(g_descriptorsMutex);
      KeptDescriptors& kept = KeptDescriptorsFor(to, from);
      asciiUnchanged_ = kept.asciiUnchanged;
      if (!kept.available) return;
      if (!kept.idle.empty()) {
        cd_ = kept.idle.back();
        kept.idle.pop_back();
      }
    }
    if (cd_ == kNoDescriptor) cd_ = OpenDescriptor(to, from);  // every kept one is in use
    to_ = to;
    from_ = from;
  }
  ~Converter() {
    if (cd_ == kNoDescriptor) return;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::lock_guard<std::mutex> lock(g_descriptorsMutex);
    if (g_descriptors) {
      for (KeptDescriptors& kept : *g_descriptors) {
        if (kept.to != to_ || kept.from != from_ || kept.idle.size() >= kMostIdleDescriptors) continue;
        kept.idle.push_back(cd_);  // within the reserved room: no allocation
        return;
      }
    }
    iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != kNoDescriptor; }
  bool asciiUnchanged() const { return asciiUnchanged_; }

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
  iconv_t cd_ = kNoDescriptor;
  bool asciiUnchanged_ = false;
  const char* to_ = "";    // the names outlive the converter (the caller's)
  const char* from_ = "";
};

// The lead bytes of an iconv code page: the bytes from 0x80 up that iconv takes for the start of an
// incomplete sequence when they stand alone.
LeadBytes ProbeLeadBytes(const char* page, bool& keep) {
  LeadBytes leadBytes;
  const iconv_t cd = iconv_open("UTF-8", page);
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

LeadBytes IconvLeadBytes(const char* page) {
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

std::string SystemCodePageName(const SystemCodePage& kept) { return SystemPage(kept).name(); }

SystemCodePage ReadSystemCodePage() {
  SystemCodePage read;
  const PageName page = ReadPageName();
  if (page.length > kLongestKeptName) return read;
  std::memcpy(read.name, page.text, page.length);
  read.name[page.length] = '\0';
  try {
    read.kind = static_cast<int>(KindOfPage(read.name));
  } catch (...) {
    return SystemCodePage();  // not kept: each conversion reads the settings
  }
  read.kept = true;
  return read;
}

bool IsKnownCodePage(const std::string& name) {
  if (name.empty()) return false;
  if (KindOfPage(name) != PageKind::kIconv) return true;
  return Converter("UTF-8", name.c_str()).ok() && Converter(name.c_str(), "UTF-8").ok();
}

bool SystemCodePageIsKnown() {
  const char* setting = std::getenv("LUMORA_CODEPAGE");
  return !setting || !*setting || IsKnownCodePage(setting);
}

void ReleaseKeptConverters() {
  {
    std::lock_guard<std::mutex> lock(g_descriptorsMutex);
    if (g_descriptors) {
      for (const KeptDescriptors& kept : *g_descriptors) {
        for (iconv_t cd : kept.idle) iconv_close(cd);
      }
    }
    delete g_descriptors;
    g_descriptors = nullptr;
  }
  std::lock_guard<std::mutex> lock(g_leadBytesMutex);
  delete g_leadBytes;
  g_leadBytes = nullptr;
}

LeadBytes SystemLeadBytes(const SystemCodePage& kept) {
  const SystemPage page(kept);
  if (page.kind() == PageKind::kUtf8) return LeadBytes();
  if (page.kind() == PageKind::kCodePage936) {
    LeadBytes leadBytes;
    for (unsigned byte = 0x81; byte <= 0xFE; ++byte) leadBytes.isLead[byte] = true;
    return leadBytes;
  }
  return IconvLeadBytes(page.name());
}

std::string SystemAnsiToUtf8(const SystemCodePage& kept, const std::string& ansiText) {
  const SystemPage page(kept);
  if (page.kind() == PageKind::kUtf8) return SanitiseUtf8(ansiText);
  if (page.kind() == PageKind::kCodePage936) return Cp936ToUtf8(ansiText);
  Converter converter("UTF-8", page.name());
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

std::string Utf8ToSystemAnsi(const SystemCodePage& kept, const std::string& utf8Text) {
  // ASCII is itself in every conversion below (the UTF-8 check, code page 936, the iconv path's runs).
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8Text.data());
  if (AsciiRunLength(bytes, utf8Text.size()) == utf8Text.size()) return utf8Text;
  const SystemPage page(kept);
  if (page.kind() == PageKind::kUtf8) return SanitiseUtf8(utf8Text);
  if (page.kind() == PageKind::kCodePage936) return Utf8ToCp936(utf8Text);
  Converter converter(page.name(), "UTF-8");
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
