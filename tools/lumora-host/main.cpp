// main.cpp: lumora-host, a command-line host that loads the module, runs one call and prints
// the returned code and the result JSON; or, with --check, checks the machine's set-up.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "host/unicode.h"
#include "lumora-host/check.h"
#include "lumora-host/load.h"
#include "lumora.h"

namespace {

// Counted in bytes: the wide entry divides it by sizeof(wchar_t), so 33554432 bytes become
// 16777216 units where wchar_t has 2 bytes and 8388608 where it has 4.
constexpr std::size_t kDefaultResultSize = 32u * 1024 * 1024;
constexpr unsigned long long kLargestResultSize = 1ull << 30;
constexpr unsigned long long kMostRepeats = 1000000;

// The usage text is tools/lumora-host/usage.txt, from which the build also writes the manual page's options.
const char kUsage[] =
#include "lumora-host-usage.inc"
    ;

// The entry point a call goes through.
enum class Entry { kAnsi, kUtf8, kWide };

// A `resultSize` of 0 means that --result-size was not given, which also decides between
// LumoraTrans and LumoraTransEx. `haveRequest` is kept apart from the text so that an empty
// request argument still counts as given.
struct Options {
  std::string url, request, requestFile, library;
  Entry entry = Entry::kAnsi;
  std::size_t resultSize = 0;
  unsigned long long repeat = 1;
  bool haveRequest = false;
  bool check = false;
  bool scan = false;
  bool version = false;
};

// An empty file gives an empty text and true: only a failure to open is reported, and standard
// input ("-") cannot fail here. Binary mode keeps a file's bytes, line ends included, as they are.
bool ReadAll(const std::string& path, std::string& text) {
  std::ostringstream out;
  if (path == "-") {
    out << std::cin.rdbuf();
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out << in.rdbuf();
  }
  text = out.str();
  return true;
}

// An empty `problem` means that help was asked for: the text goes to standard output with status
// 0. Otherwise the problem and the text go to standard error with status 2.
int Usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "lumora-host: %s\n\n", problem.c_str());
  std::fputs(kUsage, problem.empty() ? stdout : stderr);
  return problem.empty() ? 0 : 2;
}

// A whole decimal number from 1 to `most` (no sign, no blank, nothing after it).
bool ReadCount(const std::string& text, unsigned long long most, unsigned long long& value) {
  // Nineteen digits at most keep strtoull from overflowing: 9999999999999999999 is still below
  // 2^64 - 1 (18446744073709551615). Leading zeros pass, so "007" is 7. `value` is written even
  // when the range test then refuses it.
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::strtoull(text.c_str(), nullptr, 10);
  return value >= 1 && value <= most;
}

// False with an empty `problem` asks for the help text, false with a filled one reports a usage
// error; main hands either to Usage.
bool ParseOptions(int argc, char** argv, Options& options, std::string& problem) {
  // Options and positional arguments may be mixed in any order. A lone "-" is positional, but a
  // longer argument starting with '-' is taken for an option, so request text of that form has to
  // come through -f.
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool takesValue =
        arg == "-f" || arg == "--library" || arg == "--result-size" || arg == "--repeat" || arg == "--entry";
    if (arg == "--help" || arg == "-h") { problem.clear(); return false; }
    // Returns before the checks below the loop, so no URL or request is needed; arguments after it
    // are not looked at.
    if (arg == "--version") { options.version = true; return true; }
    // Tested once here so that each argv[++i] below stays within argc.
    if (takesValue && i + 1 >= argc) { problem = arg + " needs a value"; return false; }
    unsigned long long count = 0;
    if (arg == "--check") options.check = true;
    else if (arg == "--scan") options.scan = true;
    else if (arg == "-f") { options.requestFile = argv[++i]; options.haveRequest = true; }
    else if (arg == "--library") options.library = argv[++i];
    else if (arg == "--result-size") {
      // The index has already moved on to the value when the message is built, so argv[i] there is
      // the refused text.
      if (!ReadCount(argv[++i], kLargestResultSize, count)) {
        problem = "--result-size needs a number of bytes from 1 to " + std::to_string(kLargestResultSize) +
                  ", not '" + argv[i] + "'";
        return false;
      }
      options.resultSize = static_cast<std::size_t>(count);
    } else if (arg == "--repeat") {
      if (!ReadCount(argv[++i], kMostRepeats, options.repeat)) {
        problem = "--repeat needs a count from 1 to " + std::to_string(kMostRepeats) + ", not '" + argv[i] + "'";
        return false;
      }
    } else if (arg == "--entry") {
      const std::string entry = argv[++i];
      if (entry == "ansi") options.entry = Entry::kAnsi;
      else if (entry == "utf8") options.entry = Entry::kUtf8;
      else if (entry == "wide") options.entry = Entry::kWide;
      else { problem = "--entry needs ansi, utf8 or wide, not '" + entry + "'"; return false; }
    } else if (arg.size() > 1 && arg[0] == '-') { problem = "unknown option " + arg; return false; }
    else positional.push_back(arg);
  }
  // Checked after the loop so that --scan may stand before or after --check.
  if (options.scan && !options.check) { problem = "--scan goes with --check"; return false; }
  if (options.check) {
    if (positional.size() > 1 || options.haveRequest) { problem = "--check takes one URL at most, no request"; return false; }
    if (!positional.empty()) options.url = positional[0];
    return true;
  }
  if (positional.empty()) { problem = "no gateway URL"; return false; }
  options.url = positional[0];
  if (positional.size() > 1) { options.request = positional[1]; options.haveRequest = true; }
  if (!options.haveRequest || positional.size() > 2) { problem = "give one request, as text or with -f"; return false; }
  return true;
}

// A result buffer of `size` units, or false (said on standard error) when there is no memory for it.
template <typename Unit>
bool MakeBuffer(std::vector<Unit>& buffer, std::size_t size) {
  // The buffer is filled with zeros, so it reads as an empty string even if a call writes nothing
  // into it.
  try {
    buffer.assign(size, Unit());
    return true;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "lumora-host: no memory for a result buffer of %zu units\n", size);
    return false;
  }
}

// True means that the call cannot go ahead, with the message already printed, so callers can chain
// it with ||.
bool Missing(const void* function, const char* name, const Options& options) {
  if (function) return false;
  // The temporary string from DefaultModulePath lives until the whole fprintf call ends, which
  // keeps its c_str() valid.
  std::fprintf(stderr, "lumora-host: %s not found in %s\n", name,
               options.library.empty() ? DefaultModulePath().c_str() : options.library.c_str());
  return true;
}

// Makes the call `repeat` times through the chosen entry: `code` and `result` of the last (the wide entry's
// in UTF-8). False, said on standard error, when the entry or the buffer is not there.
bool CallModule(const LoadedModule& module, const Options& options, std::string& code, std::string& result) {
  const std::size_t size = options.resultSize > 0 ? options.resultSize : kDefaultResultSize;
  if (options.entry == Entry::kWide) {
    std::vector<wchar_t> wide;
    if (Missing(reinterpret_cast<const void*>(module.transW), "LumoraTransW", options) ||
        !MakeBuffer(wide, options.resultSize > 0 ? size : size / sizeof(wchar_t))) {
      return false;
    }
    // The conversion runs twice: without an output it gives the length, then it fills the vector.
    // The extra unit stays zero from the vector's construction and ends the string.
    std::vector<wchar_t> url(Utf8ToUtf16<wchar_t>(options.url.data(), options.url.size(), nullptr) + 1);
    std::vector<wchar_t> request(Utf8ToUtf16<wchar_t>(options.request.data(), options.request.size(), nullptr) + 1);
    Utf8ToUtf16(options.url.data(), options.url.size(), url.data());
    Utf8ToUtf16(options.request.data(), options.request.size(), request.data());
    const wchar_t* wideCode = L"";
    // Each repeat reuses the same buffer, and the code and result are converted only after the
    // last one. ReadCount refuses 0, so at least one call is made.
    for (unsigned long long i = 0; i < options.repeat; ++i) {
      wideCode = module.transW(url.data(), request.data(), wide.data(), wide.size());
    }
    code = Utf16ToUtf8(wideCode);
    result = Utf16ToUtf8(wide.data());
    return true;
  }
  // LumoraTransUtf8 always takes a size. The ansi entry goes through LumoraTransEx only when a
  // size was given: --result-size 4096 passes 4096, while without it LumoraTrans gets the default
  // 32 MiB buffer and is told no size.
  const bool sized = options.resultSize > 0 || options.entry == Entry::kUtf8;
  const LumoraTransExFn transEx = options.entry == Entry::kUtf8 ? module.transUtf8 : module.transEx;
  std::vector<char> buffer;
  // LumoraTrans itself needs no test here, because main stops earlier when the module lacks it.
  if ((sized && Missing(reinterpret_cast<const void*>(transEx),
                        options.entry == Entry::kUtf8 ? "LumoraTransUtf8" : "LumoraTransEx", options)) ||
      !MakeBuffer(buffer, size)) {
    return false;
  }
  const char* narrowCode = "";
  for (unsigned long long i = 0; i < options.repeat; ++i) {
    narrowCode = sized ? transEx(options.url.c_str(), options.request.c_str(), buffer.data(), buffer.size())
                       : module.trans(options.url.c_str(), options.request.c_str(), buffer.data());
  }
  code = narrowCode;
  result = buffer.data();
  return true;
}

}  // namespace

// Exit status: 0 for code "0000", 1 for any other returned code, 2 when the arguments, the request
// file, the module or the buffer prevent the call. With --check the status is that of RunChecks.
int main(int argc, char** argv) {
  Options options;
  std::string problem;
  if (!ParseOptions(argc, argv, options, problem)) return Usage(problem);
  if (options.version) {
    std::printf("lumora-host %s\n", LUMORA_VERSION);
    return 0;
  }
  if (options.check) {
    const std::string library = options.library.empty() ? DefaultModulePath() : options.library;
    // The module is passed on without testing `trans`, so a failed load reaches the checks with
    // its `error` instead of ending the program here.
    return RunChecks(options.url, LoadModule(library), library, options.scan);
  }
  // The request is read before the module is loaded, so an unreadable file ends the run without
  // loading the library.
  if (!options.requestFile.empty() && !ReadAll(options.requestFile, options.request)) {
    std::fprintf(stderr, "lumora-host: cannot read %s\n", options.requestFile.c_str());
    return 2;
  }
  const std::string library = options.library.empty() ? DefaultModulePath() : options.library;
  const LoadedModule module = LoadModule(library);
  // Covers both a failed load and a library without LumoraTrans, since LoadModule sets `error` in
  // either case. LumoraTrans is therefore required even when --entry picks another function.
  if (!module.trans) {
    std::fprintf(stderr, "lumora-host: %s\n", module.error.c_str());
    return 2;
  }
  std::string code, result;
  if (!CallModule(module, options, code, result)) return 2;
  std::printf("code: %s\nresult: %s\n", code.c_str(), result.c_str());
  return code == "0000" ? 0 : 1;
}
