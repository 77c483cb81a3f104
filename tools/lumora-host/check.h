// check.h: lumora-host --check, the set-up check of a machine (check.cpp, with check_posix.cpp / check_win.cpp).
#pragma once

#include <string>

#include "lumora-host/load.h"

// Prints one line per check (each setting, the code page, the log folder, the skin, the display, the certificate
// authorities and, when `url` is not empty, whether the gateway's address accepts a TCP connection and, for
// https, a TLS handshake the module would trust). A missing display is a warning unless `scanning` (the host
// lets the module scan). Answers the exit status: 0 when every check holds, 1 otherwise; 2, with nothing
// checked, when the URL names a port that is not a number from 1 to 65535.
int RunChecks(const std::string& url, const LoadedModule& module, const std::string& libraryPath, bool scanning);

// What the platform files give the checks. A finding that does not hold is a failure, or only a warning
// when `warning` is set (printed "warn", the exit status unchanged).
struct PlatformFinding {
  bool ok;
  std::string detail;
  bool warning = false;
};
PlatformFinding DescribeCodePage();                  // the code page in effect and where it comes from
PlatformFinding ChineseTextLost();                   // what it means that the code page has no Chinese
PlatformFinding CheckDisplay();                      // whether a window can be opened
PlatformFinding CheckSystemCaStore();                // the store used without LUMORA_CA_BUNDLE
std::string SkinFolderFor(const std::string& moduleFolder);
// A TCP connection to `host` (resolved as given) and `port`, closed at once; detail names the address.
PlatformFinding ConnectTo(const std::string& host, const std::string& port, int timeoutMs);
