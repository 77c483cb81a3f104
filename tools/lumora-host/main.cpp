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

#include "lumora-host/check.h"
#include "lumora-host/load.h"

namespace {

constexpr std::size_t kDefaultResultSize = 32u * 1024 * 1024;
constexpr unsigned long long kLargestResultSize = 1ull << 30;
constexpr unsigned long long kMostRepeats = 1000000;

const char kUsage[] =
    "usage: lumora-host [options] URL (REQUEST | -f FILE)\n"
    "       lumora-host [--library PATH] --check [URL]\n"
    "\n"
    "Loads the voucher-query module, calls LumoraTrans once with the gateway URL and the\n"
    "request JSON (in the system's code page), and prints the returned code and the result.\n"
    "\n"
    "  --check          check this machine's set-up instead: the module, each setting, the code\n"
    "                   page, the log folder, the skin, the display, the certificate authorities\n"
    "                   and, with URL, whether the gateway's address accepts a TCP connection;\n"
    "                   exit status 0 when all hold, 1 otherwise, 2 when the URL's port is\n"
    "                   not a number from 1 to 65535\n"
    "  -f FILE          read the request from FILE (\"-\" for standard input)\n"
    "  --library PATH   the module to load (default: beside this program, else the installed one)\n"
    "  --result-size N  call LumoraTransEx with a result buffer of N bytes\n"
    "  --repeat N       make the call N times (the last result is printed)\n"
    "  --help           this text\n"
    "\n"
    "Settings are read by the module from the environment: LUMORA_APP_ID, LUMORA_APP_KEY,\n"
    "optionally LUMORA_CA_BUNDLE, LUMORA_LOG_DIR (and LUMORA_CODEPAGE on Linux).\n"
    "Output: a line \"code: CODE\", then a line \"result: JSON\". Exit status 0 when the call\n"
    "returned \"0000\", 1 for any other code, 2 for a usage or loading error.\n";

struct Options {
  std::string url, request, requestFile, library;
  std::size_t resultSize = 0;
  unsigned long long repeat = 1;
  bool haveRequest = false;
  bool check = false;
};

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

int Usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "lumora-host: %s\n\n", problem.c_str());
  std::fputs(kUsage, problem.empty() ? stdout : stderr);
  return problem.empty() ? 0 : 2;
}

// A whole decimal number from 1 to `most` (no sign, no blank, nothing after it).
bool ReadCount(const std::string& text, unsigned long long most, unsigned long long& value) {
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::strtoull(text.c_str(), nullptr, 10);
  return value >= 1 && value <= most;
}

bool ParseOptions(int argc, char** argv, Options& options, std::string& problem) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool takesValue = arg == "-f" || arg == "--library" || arg == "--result-size" || arg == "--repeat";
    if (arg == "--help" || arg == "-h") { problem.clear(); return false; }
    if (takesValue && i + 1 >= argc) { problem = arg + " needs a value"; return false; }
    unsigned long long count = 0;
    if (arg == "--check") options.check = true;
    else if (arg == "-f") { options.requestFile = argv[++i]; options.haveRequest = true; }
    else if (arg == "--library") options.library = argv[++i];
    else if (arg == "--result-size") {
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
    } else if (arg.size() > 1 && arg[0] == '-') { problem = "unknown option " + arg; return false; }
    else positional.push_back(arg);
  }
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

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string problem;
  if (!ParseOptions(argc, argv, options, problem)) return Usage(problem);
  if (options.check) {
    const std::string library = options.library.empty() ? DefaultModulePath() : options.library;
    return RunChecks(options.url, LoadModule(library), library);
  }
  if (!options.requestFile.empty() && !ReadAll(options.requestFile, options.request)) {
    std::fprintf(stderr, "lumora-host: cannot read %s\n", options.requestFile.c_str());
    return 2;
  }
  const std::string library = options.library.empty() ? DefaultModulePath() : options.library;
  const LoadedModule module = LoadModule(library);
  if (!module.trans) {
    std::fprintf(stderr, "lumora-host: %s\n", module.error.c_str());
    return 2;
  }
  if (options.resultSize > 0 && !module.transEx) {
    std::fprintf(stderr, "lumora-host: LumoraTransEx not found in %s\n", library.c_str());
    return 2;
  }
  std::vector<char> result;
  try {
    result.assign(options.resultSize > 0 ? options.resultSize : kDefaultResultSize, '\0');
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "lumora-host: no memory for a result buffer of %zu bytes\n", result.size());
    return 2;
  }
  const char* code = "";
  for (unsigned long long i = 0; i < options.repeat; ++i) {
    code = options.resultSize > 0
               ? module.transEx(options.url.c_str(), options.request.c_str(), result.data(), result.size())
               : module.trans(options.url.c_str(), options.request.c_str(), result.data());
  }
  std::printf("code: %s\nresult: %s\n", code, options.resultSize > 0 && result.empty() ? "" : result.data());
  return std::strcmp(code, "0000") == 0 ? 0 : 1;
}
