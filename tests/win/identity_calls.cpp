// identity_calls.cpp: makes the terminal identity's calls a test script asks for on standard input, and prints,
// for each, the kept identity (GetTerminalIdentity, as the module calls it) beside a fresh look-up (GetLocalIp
// and GetMacAddress), so that the script can compare them while it changes the network between requests.
//
// Input: lines "COUNT LABEL"; output: COUNT lines "LABEL|kept NAME IP MAC|fresh NAME IP MAC", flushed after
// each request. Ends at the end of the input.
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/identity_texts.h"

int main() {
  char line[256];
  while (std::fgets(line, sizeof line, stdin)) {
    int count = 0;
    char label[200] = {};
    if (std::sscanf(line, "%d %199s", &count, label) != 2 || count < 0 || count > 1000) return 2;
    for (int call = 0; call < count; ++call) {
      const std::string kept = KeptIdentity();
      const std::string fresh = FreshIdentity();
      std::printf("%s|kept %s|fresh %s\n", label, kept.c_str(), fresh.c_str());
    }
    std::fflush(stdout);
  }
  ReleaseTerminalIdentity();
  return 0;
}
