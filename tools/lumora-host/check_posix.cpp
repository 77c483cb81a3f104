// check_posix.cpp: the Linux parts of lumora-host --check: the code page's source, the X display, the system's
// certificate bundle, the skin beside the library or installed, a TCP connection.
#include "lumora-host/check.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "host/codepage.h"
#include "host/platform.h"
#include "ui/layer/module_path.h"

namespace {

// The bundle libcurl uses on Debian when LUMORA_CA_BUNDLE is not set.
constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

// Connects one socket to `address` within `timeoutMs`; 0 or the error number.
int ConnectOne(const addrinfo& address, int timeoutMs) {
  // A non-blocking connect returns at once, which lets poll below bound the wait; a blocking one
  // could last as long as the system's own timeout.
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) return errno;
  int error = 0;
  // A connect that succeeds at once skips this block and leaves `error` at 0.
  if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    error = errno;
    // Any other error, such as ECONNREFUSED, is already final and is returned without waiting.
    if (error == EINPROGRESS) {
      pollfd wait{fd, POLLOUT, 0};
      const int ready = poll(&wait, 1, timeoutMs);
      socklen_t size = sizeof error;
      // Readiness only means that the attempt has ended, not that it succeeded. SO_ERROR holds the
      // outcome, and reading it replaces EINPROGRESS with 0 on success or with the real error.
      if (ready == 0) error = ETIMEDOUT;
      else if (ready < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    }
  }
  close(fd);
  return error;
}

std::string AddressText(const addrinfo& address) {
  char host[NI_MAXHOST] = {}, port[NI_MAXSERV] = {};
  // The numeric flags give the address and port as digits, without a reverse name lookup that
  // could stall the check.
  getnameinfo(address.ai_addr, address.ai_addrlen, host, sizeof host, port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV);
  return address.ai_family == AF_INET6 ? "[" + std::string(host) + "]:" + port : std::string(host) + ":" + port;
}

// The module's code page and where it comes from: LUMORA_CODEPAGE, else the locale's codeset, else UTF-8. Whether
// it is known is the module's own rule (IsKnownCodePage: "CP_936" is code page 936).
std::string CodePageAndSource(std::string& page) {
  // `page` receives the bare name, for iconv_open; the returned text adds the source, for the
  // report.
  page = ReadSetting("LUMORA_CODEPAGE");
  if (!page.empty()) return page + " (LUMORA_CODEPAGE)";
  // The first of these that is not empty decides, even if it names no codeset: LC_ALL=C gives
  // UTF-8 whatever LANG says.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const std::string locale = ReadSetting(name);
    if (locale.empty()) continue;
    const std::size_t dot = locale.find('.');
    // Takes what lies between the dot and an "@" modifier: in "zh_CN.GB18030@x" the dot is at 5
    // and the "@" at 13, so 7 characters remain, "GB18030". Without an "@" the length is huge and
    // substr stops at the end.
    page = dot == std::string::npos ? "UTF-8" : locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
    return page + " (" + name + "=" + locale + (dot == std::string::npos ? ", which names no codeset)" : ")");
  }
  page = "UTF-8";
  return "UTF-8 (no LUMORA_CODEPAGE and no locale set)";
}

}  // namespace

PlatformFinding DescribeCodePage() {
  std::string page;
  const std::string detail = CodePageAndSource(page);
  if (IsKnownCodePage(page)) return {true, detail};
  if (!SystemCodePageIsKnown()) {
    return {false, detail + ", which the module does not know: LumoraTrans and LumoraTransEx refuse every call (-6)"};
  }
  return {false, detail + ", which the system cannot convert"};
}

// The code page is the host's setting (LUMORA_CODEPAGE) or locale: one without Chinese is a wrong setting.
PlatformFinding ChineseTextLost() {
  return {false, "Chinese text does not convert: the module's messages would show as '?'"};
}

PlatformFinding CheckDisplay() {
  const std::string name = ReadSetting("DISPLAY");
  if (name.empty()) return {false, "DISPLAY is not set: no scan window can open"};
  Display* display = XOpenDisplay(name.c_str());
  if (!display) return {false, "cannot connect to DISPLAY=" + name + ": no scan window can open"};
  XCloseDisplay(display);
  return {true, "DISPLAY=" + name + " accepts a connection"};
}

PlatformFinding CheckSystemCaStore() {
  // Tests only that the file opens; its contents are not examined.
  const bool readable = std::ifstream(kSystemBundle, std::ios::binary).good();
  return {readable, std::string("not set: the system's bundle ") + kSystemBundle +
                        (readable ? " is readable" : " cannot be read: https gateways cannot be checked")};
}

std::string SkinFolderFor(const std::string& moduleFolder) {
  return ChooseSkinFolder(moduleFolder, "skin", "UISkinLumoraQR.xml");
}

PlatformFinding ConnectTo(const std::string& host, const std::string& port, int timeoutMs) {
  addrinfo hints{};
  // Without a socket type, getaddrinfo may list the same address once for each type, and each
  // would be tried.
  hints.ai_socktype = SOCK_STREAM;
  // The port must be digits; a service name such as "https" is an error rather than looked up.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int status = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (status != 0) return {false, host + ":" + port + ": the address cannot be found (" + gai_strerror(status) + ")"};
  PlatformFinding finding{false, ""};
  // Stops at the first address that accepts, while `detail` keeps the earlier refusals, joined by
  // "; ". The timeout applies to each address, so two silent ones at 5000 ms take about ten
  // seconds.
  for (const addrinfo* address = found; address && !finding.ok; address = address->ai_next) {
    const int error = ConnectOne(*address, timeoutMs);
    finding.ok = error == 0;
    finding.detail += (finding.detail.empty() ? "" : "; ") + AddressText(*address) +
                      (error ? std::string(" refuses: ") + std::strerror(error) : " accepts a connection");
  }
  freeaddrinfo(found);
  return finding;
}
