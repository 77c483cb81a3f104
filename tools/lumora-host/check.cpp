// check.cpp: lumora-host --check: the settings, the code page, the log folder, the skin, the display, the
// certificate authorities and the gateway's address, one line each ("ok" or "FAIL", what, why).
#include "lumora-host/check.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "host/codepage.h"
#include "host/daily_log.h"
#include "host/platform.h"
#include "module/settings.h"

namespace {

// Fixed texts of the check.
constexpr const char* kAppIdForm = "32 upper-case letters and digits";
constexpr const char* kAppKeyForm = "32 upper-case hexadecimal digits";
constexpr const char* kChineseSample = "\xe4\xb8\xad\xe6\x96\x87\xe6\xb5\x8b\xe8\xaf\x95";  // 中文测试 in UTF-8
constexpr const char* kPemCertificate = "-----BEGIN CERTIFICATE-----";
constexpr const char* kSkinFile = "UISkinLumoraQR.xml";
constexpr std::size_t kLongestUrl = 511;
constexpr int kConnectTimeoutMs = 5000;

int g_failures = 0;

void Report(bool ok, const std::string& what, const std::string& detail) {
  std::printf("%s %s: %s\n", ok ? "ok  " : "FAIL", what.c_str(), detail.c_str());
  if (!ok) ++g_failures;
}

void Report(const PlatformFinding& finding, const std::string& what) { Report(finding.ok, what, finding.detail); }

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
  const bool converts = AnsiToUtf8(Utf8ToAnsi(kChineseSample)) == kChineseSample;
  page.detail += converts ? "; Chinese text converts"
                          : "; Chinese text does not convert: the module's messages would show as '?'";
  Report(page.ok && converts, "code page", page.detail);
}

void CheckLogFolder() {
  const std::string setting = ReadSetting("LUMORA_LOG_DIR");
  std::string folder;
  const LogRefusal refusal = ExamineLog(folder);
  if (refusal == LogRefusal::kRelativeLogDir) {
    return Report(false, "log folder", "LUMORA_LOG_DIR=" + setting + " " + LogRefusalText(refusal));
  }
  std::string where = " (in LUMORA_LOG_DIR)";
  if (setting.empty()) {
    where = folder.compare(0, ExecutableFolder().size(), ExecutableFolder()) == 0 || folder.empty()
                ? " (LUMORA_LOG_DIR not set: beside the executable, here lumora-host's)"
                : " (LUMORA_LOG_DIR not set: lumora-host is installed under /usr/, so in the user's state folder)";
  }
  if (refusal == LogRefusal::kNone) return Report(true, "log folder", folder + " is writable" + where);
  Report(false, "log folder", (folder.empty() ? std::string("the folder") : folder) + " " + LogRefusalText(refusal) + where);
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
  std::ifstream in(bundle, std::ios::binary);
  if (!in) return Report(false, "LUMORA_CA_BUNDLE", bundle + " cannot be read");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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

void CheckGateway(const std::string& url) {
  if (url.empty()) return Report(true, "gateway", "no URL given: no connection tried");
  if (url.size() > kLongestUrl) return Report(false, "gateway", "the URL has 512 bytes or more: the module refuses it");
  std::string host, port;
  if (!SplitUrl(url, host, port)) return Report(false, "gateway", url + " is not an http:// or https:// URL");
  Report(ConnectTo(host, port, kConnectTimeoutMs), "gateway");
}

}  // namespace

int RunChecks(const std::string& url, const LoadedModule& module, const std::string& libraryPath) {
  try {
    CheckModule(module, libraryPath);
    CheckCredential("LUMORA_APP_ID", IsWellFormedAppId, kAppIdForm, false);
    CheckCredential("LUMORA_APP_KEY", IsWellFormedAppKey, kAppKeyForm, true);
    CheckCaBundle();
    CheckCodePage();
    CheckLogFolder();
    CheckSkin(module.file);
    Report(CheckDisplay(), "display");
    CheckGateway(url);
  } catch (...) {
    Report(false, "check", "stopped: out of memory");
  }
  std::printf("%s\n", g_failures ? (std::to_string(g_failures) + " check(s) failed").c_str() : "all checks hold");
  return g_failures ? 1 : 0;
}
