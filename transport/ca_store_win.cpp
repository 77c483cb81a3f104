// ca_store_win.cpp: the trusted authorities under Schannel: the system's store, or a bundle libcurl reads
// for each exchange, checked first so that no setting can make a call wait or read without end.
//
// Schannel verifies against the system's store without libcurl parsing anything, so there is nothing to
// keep. A bundle is read and decoded by libcurl for each connection; for the one or few certificates a
// bundle holds that costs far less than the exchange (docs/PERFORMANCE.md), so it is not kept either.
#include "transport/ca_store.h"

#include <windows.h>

#include <string>

namespace {

// The system's text of an error code, without its line end.
std::string SystemErrorText(DWORD error) {
  char text[256] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, sizeof text,
                 nullptr);
  std::string result = text;
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ')) result.pop_back();
  return result.empty() ? "error " + std::to_string(error) : result;
}

// Closes the handle when it leaves its scope.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

bool ReadCaFile(const std::string& path, std::string& text, std::string& reason) {
  text.clear();
  reason.clear();
  // Opened as libcurl opens it (the narrow path), shared with writers: only a disk file is read.
  const FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    reason = "CA file " + path + " cannot be opened: " + SystemErrorText(GetLastError());
    return false;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    reason = "CA file " + path + " is not a regular file";
    return false;
  }
  const unsigned long long size =
      (static_cast<unsigned long long>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  if (size > kMostCaFileBytes) {
    reason = "CA file " + path + " is larger than " + std::to_string(kMostCaFileBytes) + " bytes";
    return false;
  }
  text.resize(static_cast<std::size_t>(size));
  std::size_t length = 0;
  while (length < text.size()) {
    DWORD read = 0;
    if (!ReadFile(file.get(), &text[length], static_cast<DWORD>(text.size() - length), &read, nullptr)) {
      reason = "CA file " + path + " cannot be read: " + SystemErrorText(GetLastError());
      text.clear();
      return false;
    }
    if (read == 0) break;
    length += read;
  }
  text.resize(length);
  return true;
}

TrustedAuthorities ChooseTrustedAuthorities(const std::string& bundle) {
  TrustedAuthorities trusted;
  trusted.caFile = bundle;
  std::string text;
  if (!bundle.empty()) ReadCaFile(bundle, text, trusted.refusal);
  return trusted;
}

// A bundle replaces the Windows store; a private authority usually publishes no revocation data, so a check
// that cannot reach any is not a failure (a certificate known to be revoked still is). A refused bundle is
// never handed to libcurl: in its place a PEM block that holds no certificate, which fails the verification of
// an https exchange as an unusable CA file does (CURLE_SSL_CACERT_BADFILE) and leaves plain http untouched.
CURLcode SetTrustedAuthorities(CURL* handle, const TrustedAuthorities& trusted) {
  if (trusted.caFile.empty()) return CURLE_OK;
  if (!trusted.refusal.empty()) {
    static char unusable[] = "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n";
    curl_blob blob{unusable, sizeof unusable - 1, CURL_BLOB_NOCOPY};
    return curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
  }
  const CURLcode file = curl_easy_setopt(handle, CURLOPT_CAINFO, trusted.caFile.c_str());
  if (file != CURLE_OK) return file;
  return curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
}

namespace {

// libcurl's global set-up, run once by the first call (not at load: it starts Winsock) and ended at unload.
INIT_ONCE g_setUp = INIT_ONCE_STATIC_INIT;
bool g_setUpDone = false;  // written inside the one-time function, read after it or at unload

BOOL CALLBACK SetUpLibcurl(PINIT_ONCE, PVOID, PVOID*) {
  g_setUpDone = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return TRUE;
}

}  // namespace

void SetUpTlsLibrary() {}

void SetUpTransportOnce() { InitOnceExecuteOnce(&g_setUp, &SetUpLibcurl, nullptr, nullptr); }

// Nothing is kept under Schannel; libcurl's set-up is ended, and the next call (after a new load) sets it up.
void ReleaseKeptStore() {
  if (g_setUpDone) curl_global_cleanup();
  g_setUpDone = false;
  InitOnceInitialize(&g_setUp);
}
