// check.cpp: lumora-host --check: the settings, the code page, the log folder, the skin, the display, the
// certificate authorities, the gateway's address and its TLS handshake, one line each ("ok", "warn" or "FAIL",
// what, why).
#include "lumora-host/check.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "host/codepage.h"
#include "host/daily_log.h"
#include "host/platform.h"
#include "module/settings.h"
#include "transport/ca_store.h"
#include "transport/http_post.h"

namespace {

// Fixed texts of the check.
constexpr const char* kAppIdForm = "32 upper-case letters and digits";
constexpr const char* kAppKeyForm = "32 upper-case hexadecimal digits";
constexpr const char* kChineseSample = "\xe4\xb8\xad\xe6\x96\x87\xe6\xb5\x8b\xe8\xaf\x95";  // 中文测试 in UTF-8
constexpr const char* kPemCertificate = "-----BEGIN CERTIFICATE-----";
constexpr const char* kSkinFile = "UISkinLumoraQR.xml";
constexpr std::size_t kLongestUrl = 511;
constexpr unsigned long kHighestPort = 65535;
constexpr int kConnectTimeoutMs = 5000;
constexpr const char* kNoScanWithoutDisplay = " (-2 unless the host sets data.QrMode)";

// What a failed TLS handshake's error text shows went wrong, the first match in this order: OpenSSL's
// verification texts through libcurl (Linux), Schannel's and libcurl's own chain and name checks (Windows).
struct TlsFault {
  const char* marker;
  const char* fault;
};
constexpr const char* kUnknownAuthority = "unknown authority: the certificate's issuer is not a trusted authority";
constexpr const char* kExpired = "expired: the certificate is not valid at this time";
constexpr const char* kWrongName = "wrong name: the certificate does not name the URL's host";
constexpr const char* kHandshakeRefused = "handshake refused: no TLS session with the server";
constexpr TlsFault kTlsFaults[] = {
    {"certificate has expired", kExpired},
    {"certificate is not yet valid", kExpired},
    {"CERT_TRUST_IS_NOT_TIME_VALID", kExpired},
    {"SEC_E_CERT_EXPIRED", kExpired},
    {"CERT_E_EXPIRED", kExpired},
    {"self-signed certificate", kUnknownAuthority},
    {"self signed certificate", kUnknownAuthority},
    {"unable to get local issuer certificate", kUnknownAuthority},
    {"unable to get issuer certificate", kUnknownAuthority},
    {"unable to verify the first certificate", kUnknownAuthority},
    {"CERT_TRUST_IS_UNTRUSTED_ROOT", kUnknownAuthority},
    {"CERT_TRUST_IS_PARTIAL_CHAIN", kUnknownAuthority},
    {"SEC_E_UNTRUSTED_ROOT", kUnknownAuthority},
    {"CERT_E_UNTRUSTEDROOT", kUnknownAuthority},
    {"does not match target host name", kWrongName},
    {"subject name matches target host name", kWrongName},
    {"did not match against certificate name", kWrongName},
    {"failed to match connection hostname", kWrongName},
    {"certificate name verification failed", kWrongName},
    {"SEC_E_WRONG_PRINCIPAL", kWrongName},
    {"CERT_E_CN_NO_MATCH", kWrongName},
};

int g_failures = 0;
int g_warnings = 0;

void Report(bool ok, const std::string& what, const std::string& detail, bool warning = false) {
  std::printf("%s %s: %s\n", ok ? "ok  " : warning ? "warn" : "FAIL", what.c_str(), detail.c_str());
  if (ok) return;
  if (warning) ++g_warnings;
  else ++g_failures;
}

// A finding that does not fail the check: the module works, with a limit the host may not mind.
void Warn(const std::string& what, const std::string& detail) { Report(false, what, detail, true); }

void Report(const PlatformFinding& finding, const std::string& what) {
  Report(finding.ok, what, finding.detail, finding.warning);
}

void CheckCredential(const char* name, bool (*wellFormed)(const std::string&), const char* form, bool secret) {
  const std::string value = ReadSetting(name);
  if (value.empty()) return Report(false, name, std::string("not set; it must hold ") + form);
  if (!wellFormed(value)) {
    return Report(false, name, "malformed (" + std::to_string(value.size()) + " characters); it must hold " + form);
  }
  Report(true, name, secret ? std::string("set, ") + form + " (not shown)" : value);
}

void CheckCodePage() {
  PlatformFinding page = DescribeCodePage();
  if (!page.ok) return Report(page, "code page");  // whether Chinese converts says nothing then
  if (AnsiToUtf8(Utf8ToAnsi(kChineseSample)) == kChineseSample) {
    page.detail += "; Chinese text converts";
    return Report(page, "code page");
  }
  const PlatformFinding lost = ChineseTextLost();
  Report({false, page.detail + "; " + lost.detail, page.ok && lost.warning}, "code page");
}

void CheckLogFolder() {
  const std::string setting = ReadSetting("LUMORA_LOG_DIR");
  const LogExamination log = ExamineLog();
  std::string refused;
  if (log.refusal == LogRefusal::kRelativeLogDir) {
    refused = "LUMORA_LOG_DIR=" + setting + " " + LogRefusalText(log.refusal);
  } else {
    std::string where = " (in LUMORA_LOG_DIR)";
    if (setting.empty()) {
      where = log.folder.compare(0, ExecutableFolder().size(), ExecutableFolder()) == 0 || log.folder.empty()
                  ? " (LUMORA_LOG_DIR not set: beside the executable, here lumora-host's)"
                  : " (LUMORA_LOG_DIR not set: lumora-host is installed under /usr/, so in the user's state folder)";
    }
    if (log.refusal == LogRefusal::kNone) return Report(true, "log folder", log.folder + " is writable" + where);
    refused = (log.folder.empty() ? std::string("the folder") : log.folder) + " " + LogRefusalText(log.refusal) + where;
  }
  // A refused log goes to the user's private folder: kept, but not where the host's people look for it.
  if (log.privateFolder.empty()) return Report(false, "log folder", refused + "; no line is kept");
  if (log.privateRefusal == LogRefusal::kNone) {
    return Warn("log folder", refused + "; the lines go to the user's private folder " + log.privateFolder + " instead");
  }
  Report(false, "log folder", refused + "; the user's private folder " + log.privateFolder + " " +
                                  LogRefusalText(log.privateRefusal) + " too: no line is kept");
}

void CheckSkin(const std::string& moduleFile) {
  if (moduleFile.empty()) return Report(false, "skin", "the module was not loaded, so its folder is unknown");
  const std::string folder = moduleFile.substr(0, moduleFile.find_last_of("/\\") + 1);
  const std::string path = SkinFolderFor(folder) + PathSeparator() + kSkinFile;
  const bool found = std::ifstream(path, std::ios::binary).good();
  Report(found, "skin", path + (found ? "" : " not found: the scan window cannot open (-2)"));
}

void CheckCaBundle() {
  const std::string bundle = ReadSetting("LUMORA_CA_BUNDLE");
  if (bundle.empty()) return Report(CheckSystemCaStore(), "LUMORA_CA_BUNDLE");
  // Read as the module reads it: a FIFO, a device or a file beyond the limit is refused, not waited on.
  std::string text, reason;
  if (!ReadCaFile(bundle, text, reason)) return Report(false, "LUMORA_CA_BUNDLE", reason + ": https calls fail (-3)");
  std::size_t count = 0;
  for (std::size_t at = text.find(kPemCertificate); at != std::string::npos; at = text.find(kPemCertificate, at + 1)) {
    ++count;
  }
  Report(count > 0, "LUMORA_CA_BUNDLE",
         bundle + (count ? " holds " + std::to_string(count) + " PEM certificate(s)" : " holds no PEM certificate"));
}

void CheckModule(const LoadedModule& module, const std::string& libraryPath) {
  if (!module.trans) return Report(false, "module", module.error);
  Report(true, "module", (module.file.empty() ? libraryPath : module.file) +
                             (module.transEx ? "" : " (without LumoraTransEx)"));
}

// The host and port of an http:// or https:// URL; false when it is neither.
bool SplitUrl(const std::string& url, std::string& host, std::string& port) {
  std::string rest;
  std::string lower = url.substr(0, 8);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (lower.compare(0, 7, "http://") == 0) { rest = url.substr(7); port = "80"; }
  else if (lower.compare(0, 8, "https://") == 0) { rest = url.substr(8); port = "443"; }
  else return false;
  std::string authority = rest.substr(0, rest.find_first_of("/?#"));
  authority = authority.substr(authority.find('@') == std::string::npos ? 0 : authority.rfind('@') + 1);
  std::size_t colon = authority.rfind(':');
  if (!authority.empty() && authority[0] == '[') {  // [IPv6]:port
    const std::size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    host = authority.substr(1, close - 1);
    colon = authority.find(':', close);
  } else {
    host = authority.substr(0, colon);
  }
  if (colon != std::string::npos && colon + 1 < authority.size()) port = authority.substr(colon + 1);
  return !host.empty();
}

// A missing display fails the check only for hosts that let the module scan (--scan).
void CheckDisplayFor(bool scanning) {
  const PlatformFinding display = CheckDisplay();
  if (display.ok) return Report(display, "display");
  if (scanning) return Report(false, "display", display.detail + kNoScanWithoutDisplay);
  Warn("display", display.detail + kNoScanWithoutDisplay);
}

// What a failed handshake's libcurl result and text name: the first fault of kTlsFaults its text shows.
std::string NameTlsFault(int result, const std::string& failure) {
  for (const TlsFault& entry : kTlsFaults) {
    if (failure.find(entry.marker) != std::string::npos) return entry.fault;
  }
  if (result == CURLE_PEER_FAILED_VERIFICATION) return "the certificate is refused";
  if (result == CURLE_SSL_CONNECT_ERROR) return kHandshakeRefused;
  return "no TLS session";
}

// The TLS handshake of an https gateway, verified as the module verifies it (trusted authorities included).
void CheckTls(const std::string& url, const std::string& endpoint) {
  const std::string bundle = ReadSetting("LUMORA_CA_BUNDLE");
  const std::string trusted = bundle.empty() ? "the system's store" : "LUMORA_CA_BUNDLE " + bundle;
  std::string failure;
  const int result = ShakeHands(url.c_str(), kConnectTimeoutMs / 1000, failure);
  if (result == CURLE_OK) return Report(true, "TLS", endpoint + ": the certificate is trusted (" + trusted + ")");
  if (failure.empty()) failure = curl_easy_strerror(static_cast<CURLcode>(result));
  Report(false, "TLS", NameTlsFault(result, failure) + " (" + trusted + "); libcurl: " + failure);
}

// The URL as the check prints it: without the user information of its authority ("user:password@"), which may
// hold a password.
std::string ShownUrl(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const std::size_t start = scheme + 3;
  const std::size_t authorityEnd = std::min(url.find_first_of("/?#", start), url.size());
  const std::size_t at = url.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
  if (at == std::string::npos || at < start) return url;
  return url.substr(0, start) + url.substr(at + 1);
}

// Why the port that `url` names cannot be a TCP port (digits, 1 to 65535), or "" when it can or none is named.
std::string PortProblem(const std::string& url) {
  std::string host, port;
  if (url.empty() || url.size() > kLongestUrl || !SplitUrl(url, host, port)) return "";
  const bool digits = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
  const unsigned long number = digits ? std::stoul(port) : 0;
  if (number >= 1 && number <= kHighestPort) return "";
  return "the port '" + port + "' of " + ShownUrl(url) + " is not a number from 1 to " + std::to_string(kHighestPort);
}

// Whether libcurl answers the name itself: "localhost" and the names below it are the loopback addresses, and
// the resolver is never asked for them.
bool IsLocalhostName(std::string host) {
  for (char& c : host) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (!host.empty() && host.back() == '.') host.pop_back();
  const std::string suffix = ".localhost";
  return host == "localhost" ||
         (host.size() > suffix.size() && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0);
}

// The TCP connection the module's exchange would make: to the loopback addresses for a localhost name, as
// libcurl resolves it, else to what the system's resolver gives.
PlatformFinding ConnectAsTheModule(const std::string& host, const std::string& port) {
  if (!IsLocalhostName(host)) return ConnectTo(host, port, kConnectTimeoutMs);
  PlatformFinding finding = ConnectTo("127.0.0.1", port, kConnectTimeoutMs);
  if (finding.ok) return finding;
  const PlatformFinding ipv6 = ConnectTo("::1", port, kConnectTimeoutMs);
  return {ipv6.ok, finding.detail + "; " + ipv6.detail};
}

void CheckGateway(const std::string& url) {
  if (url.empty()) return Report(true, "gateway", "no URL given: no connection tried");
  if (url.size() > kLongestUrl) return Report(false, "gateway", "the URL has 512 bytes or more: the module refuses it");
  std::string host, port;
  if (!SplitUrl(url, host, port)) return Report(false, "gateway", ShownUrl(url) + " is not an http:// or https:// URL");
  const PlatformFinding connection = ConnectAsTheModule(host, port);
  Report(connection, "gateway");
  const bool https = url.size() > 5 && (url[4] == 's' || url[4] == 'S');
  if (connection.ok && https) CheckTls(url, (host.find(':') == std::string::npos ? host : "[" + host + "]") + ":" + port);
}

}  // namespace

int RunChecks(const std::string& url, const LoadedModule& module, const std::string& libraryPath, bool scanning) {
  const std::string portProblem = PortProblem(url);
  if (!portProblem.empty()) {
    std::fprintf(stderr, "lumora-host: %s\n", portProblem.c_str());
    return 2;
  }
  try {
    CheckModule(module, libraryPath);
    CheckCredential("LUMORA_APP_ID", IsWellFormedAppId, kAppIdForm, false);
    CheckCredential("LUMORA_APP_KEY", IsWellFormedAppKey, kAppKeyForm, true);
    CheckCaBundle();
    CheckCodePage();
    CheckLogFolder();
    CheckSkin(module.file);
    CheckDisplayFor(scanning);
    CheckGateway(url);
  } catch (...) {
    Report(false, "check", "stopped: out of memory");
  }
  const std::string warnings = g_warnings ? " (" + std::to_string(g_warnings) + " warning(s))" : "";
  std::printf("%s%s\n", g_failures ? (std::to_string(g_failures) + " check(s) failed").c_str() : "all checks hold",
              warnings.c_str());
  return g_failures ? 1 : 0;
}
