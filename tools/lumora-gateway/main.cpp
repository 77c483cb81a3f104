// main.cpp: the command line of lumora-gateway, the gateway simulator for integrators and tests.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>

#include "host/platform.h"
#include "lumora.h"
#include "tools/lumora-gateway/gateway.h"

namespace {

// The usage text is tools/lumora-gateway/usage.txt, from which the build also writes the manual page's options.
constexpr const char kUsage[] =
#include "lumora-gateway-usage.inc"
    ;

// Lower-case letters are refused in both modes. With `hexOnly`, 32 characters that include a G
// fail, although the same text passes as an application identifier.
bool IsCredentialText(const std::string& text, bool hexOnly) {
  if (text.size() != 32) return false;
  for (unsigned char c : text) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = hexOnly ? (c >= 'A' && c <= 'F') : (c >= 'A' && c <= 'Z');
    if (!digit && !letter) return false;
  }
  return true;
}

// A whole decimal number from `low` to `high`: digits only (no sign, no blank), at most ten of them.
bool ReadNumber(const char* text, long low, long high, long& value) {
  const std::size_t length = std::strlen(text);
  // strspn counts the leading digits, so "80a" gives 2 against a length of 3 and is refused, as
  // are "-1" and " 80".
  if (length == 0 || length > 10 || std::strspn(text, "0123456789") != length) return false;
  // Ten digits can exceed a 32-bit long; strtol then returns LONG_MAX, which lies above every
  // `high` passed here, so the range test still refuses it. `value` is written even when the
  // answer is false.
  value = std::strtol(text, nullptr, 10);
  return value >= low && value <= high;
}

bool IsFolder(const std::string& path) {
  struct stat info{};
  // stat follows symbolic links, so a link to a folder counts as a folder; a path that cannot be
  // examined does not.
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void TakeSettingFromEnvironment(const char* name, std::string& value) {
  const std::string setting = ReadSetting(name);
  // An empty setting counts as not set and leaves the earlier value in place.
  if (!setting.empty()) value = setting;
}

int Fail(const std::string& why) {
  // Errors go to stderr, which keeps them out of the stdout that callers read for the listening
  // line.
  std::fprintf(stderr, "lumora-gateway: %s (see --help)\n", why.c_str());
  return 2;
}

// Reads the options into `settings`; answers -1 to go on, or the exit status.
int ReadOptions(int argc, char** argv, GatewaySettings& settings) {
  TakeSettingFromEnvironment("LUMORA_APP_ID", settings.appId);
  TakeSettingFromEnvironment("LUMORA_APP_KEY", settings.appKey);
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // The number of arguments after this one: for "--https CERT KEY" alone, argc is 4 and i is 1,
    // so 2 are left.
    const int left = argc - i - 1;
    long number = 0;
    if (option == "--help") {
      std::printf("%s%s", kUsage, DescribeRoutes().c_str());
      return 0;
    } else if (option == "--version") {
      std::printf("lumora-gateway %s\n", LUMORA_VERSION);
      return 0;
    } else if (option == "--quiet") {
      settings.quiet = true;
    } else if (option == "--https" && left >= 2) {
      settings.certFile = argv[++i];
      settings.keyFile = argv[++i];
    } else if (left < 1) {
      // This single test guards every argv[++i] below it, so an option that takes no value must be
      // handled above it. An unknown word in last place ends here too, hence the two-part message.
      return Fail("unknown option or missing value: " + option);
    } else if (option == "--host") {
      settings.host = argv[++i];
    } else if (option == "--port") {
      // ReadNumber's argument has already moved `i`, so argv[i] in the message is the refused
      // value itself.
      if (!ReadNumber(argv[++i], 0, 65535, number)) return Fail(std::string("bad port ") + argv[i] + " (0 to 65535)");
      settings.port = static_cast<int>(number);
    } else if (option == "--app-id") {
      settings.appId = argv[++i];
    } else if (option == "--app-key") {
      settings.appKey = argv[++i];
    } else if (option == "--answers") {
      settings.answersFolder = argv[++i];
      if (!IsFolder(settings.answersFolder)) return Fail("no folder " + settings.answersFolder + " for --answers");
    } else if (option == "--data-dir") {
      settings.dataFolder = argv[++i];
      if (!IsFolder(settings.dataFolder)) return Fail("no folder " + settings.dataFolder + " for --data-dir");
    } else if (option == "--latency") {
      if (!ReadNumber(argv[++i], 0, 600000L, number)) return Fail("bad latency (0 to 600000 ms)");
      settings.latencyMs = number;
    } else if (option == "--record") {
      settings.recordFile = argv[++i];
    } else if (option == "--max-requests") {
      if (!ReadNumber(argv[++i], 0, 1000000000L, number)) return Fail("bad request count");
      settings.maxRequests = number;
    } else {
      return Fail("unknown option: " + option);
    }
  }
  // --help and --version have returned by now, so they work even with malformed credentials in the
  // environment.
  if (!IsCredentialText(settings.appId, false)) return Fail("the application identifier needs 32 A-Z/0-9");
  if (!IsCredentialText(settings.appKey, true)) return Fail("the application key needs 32 0-9/A-F");
  // -1 cannot be mistaken for an exit status, since the other returns give 0 or 2.
  return -1;
}

// Each connection takes two descriptors (its socket and the pool's watch on it): the soft limit, often 1024,
// is raised to the hard one so that a thousand connections fit.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main(int argc, char** argv) {
  // The simulator reads and writes UTF-8 only, whatever the locale says.
  setenv("LUMORA_CODEPAGE", "UTF-8", 1);
  GatewaySettings settings;
  const int status = ReadOptions(argc, argv, settings);
  if (status >= 0) return status;
  RaiseDescriptorLimit();
  return RunGateway(settings);
}
