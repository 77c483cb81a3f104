// main.cpp: lumora-host, a command-line host that loads the module, runs one call and prints
// the returned code and the result JSON.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "lumora-host/load.h"

namespace {

constexpr std::size_t kDefaultResultSize = 32u * 1024 * 1024;

const char kUsage[] =
    "usage: lumora-host [options] URL (REQUEST | -f FILE)\n"
    "\n"
    "Loads the voucher-query module, calls LumoraTrans once with the gateway URL and the\n"
    "request JSON (in the system's code page), and prints the returned code and the result.\n"
    "\n"
    "  -f FILE          read the request from FILE (\"-\" for standard input)\n"
    "  --library PATH   the module to load (default: beside this program, else the installed one)\n"
    "  --result-size N  call LumoraTransEx with a result buffer of N bytes\n"
    "  --repeat N       make the call N times (the last result is printed)\n"
    "  --help           this text\n"
    "\n"
    "Settings are read by the module from the environment: LUMORA_APP_ID, LUMORA_APP_KEY,\n"
    "optionally LUMORA_CA_BUNDLE (and LUMORA_CODEPAGE on Linux).\n"
    "Output: a line \"code: CODE\", then a line \"result: JSON\". Exit status 0 when the call\n"
    "returned \"0000\", 1 for any other code, 2 for a usage or loading error.\n";

struct Options {
  std::string url, request, requestFile, library;
  std::size_t resultSize = 0;
  long repeat = 1;
  bool haveRequest = false;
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

int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "lumora-host: %s\n\n", problem);
  std::fputs(kUsage, problem ? stderr : stdout);
  return problem ? 2 : 0;
}

bool ParseOptions(int argc, char** argv, Options& options, const char*& problem) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") { problem = nullptr; return false; }
    if (arg == "-f" && hasValue) { options.requestFile = argv[++i]; options.haveRequest = true; }
    else if (arg == "--library" && hasValue) options.library = argv[++i];
    else if (arg == "--result-size" && hasValue) options.resultSize = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--repeat" && hasValue) options.repeat = std::strtol(argv[++i], nullptr, 10);
    else if (arg.size() > 1 && arg[0] == '-' && arg != "-") { problem = "unknown option or missing value"; return false; }
    else positional.push_back(arg);
  }
  if (positional.empty()) { problem = "no gateway URL"; return false; }
  options.url = positional[0];
  if (positional.size() > 1) { options.request = positional[1]; options.haveRequest = true; }
  if (!options.haveRequest || positional.size() > 2) { problem = "give one request, as text or with -f"; return false; }
  if (options.repeat < 1) { problem = "--repeat needs a count of at least 1"; return false; }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const char* problem = "";
  if (!ParseOptions(argc, argv, options, problem)) return Usage(problem);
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
  std::vector<char> result(options.resultSize > 0 ? options.resultSize : kDefaultResultSize, '\0');
  const char* code = "";
  for (long i = 0; i < options.repeat; ++i) {
    code = options.resultSize > 0
               ? module.transEx(options.url.c_str(), options.request.c_str(), result.data(), result.size())
               : module.trans(options.url.c_str(), options.request.c_str(), result.data());
  }
  std::printf("code: %s\nresult: %s\n", code, options.resultSize > 0 && result.empty() ? "" : result.data());
  return std::strcmp(code, "0000") == 0 ? 0 : 1;
}
