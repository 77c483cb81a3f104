// ca_store_posix.cpp: the trusted authorities under OpenSSL, parsed once into an X509_STORE that every later
// exchange shares, and parsed again when the file, the folder or the setting changes.
//
// libcurl parses its CA file again for every new handle: for the system's bundle of some 140 certificates that
// is about 30 ms of processor time per call, far more than the rest of the call. libcurl's own CA cache lives
// in the handle's private multi handle and so ends with each handle. Here libcurl is given no CA file or
// folder; the store is handed to each new TLS context from CURLOPT_SSL_CTX_FUNCTION instead. Peer and host
// name verification stay libcurl's, as set by the exchange's options.
#include "transport/ca_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

namespace {

// What identifies a version of a file or folder: replacing or rewriting it changes one of these.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modifiedSeconds = 0;
  long modifiedNanoseconds = 0;
  long long changedSeconds = 0;
  long changedNanoseconds = 0;

  bool operator==(const FileStamp& other) const {
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds &&
           changedSeconds == other.changedSeconds && changedNanoseconds == other.changedNanoseconds;
  }
};

FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  struct stat status {};
  if (path.empty() || stat(path.c_str(), &status) != 0) return stamp;
  stamp.exists = true;
  stamp.device = status.st_dev;
  stamp.inode = status.st_ino;
  stamp.size = status.st_size;
  stamp.modifiedSeconds = status.st_mtim.tv_sec;
  stamp.modifiedNanoseconds = status.st_mtim.tv_nsec;
  stamp.changedSeconds = status.st_ctim.tv_sec;
  stamp.changedNanoseconds = status.st_ctim.tv_nsec;
  return stamp;
}

// A file changed within this many seconds before it was parsed may change again within the resolution of its
// time stamps without any stamp telling, so a store parsed from it is parsed again by the next exchange.
constexpr long long kSettledSeconds = 2;

// True when neither stamp lies within kSettledSeconds before `now` (or after it).
bool SettledBefore(const FileStamp& file, const FileStamp& folder, const timespec& now) {
  const long long latest = std::max({file.modifiedSeconds, file.changedSeconds, folder.modifiedSeconds,
                                     folder.changedSeconds});
  return latest + kSettledSeconds <= now.tv_sec;
}

// The one store kept, with what it was parsed from: made at the first exchange that verifies a peer, freed
// by ReleaseKeptStore at unload. The lock is held while the store is checked and handed on (a reference for
// each exchange, which OpenSSL counts safely); calls on several threads share one store. Nothing of it is freed by static destruction, which at the process's end may run after
// OpenSSL's own clean-up (the lock's destruction is trivial).
struct KeptStore {
  X509_STORE* store = nullptr;
  std::string caFile, caPath;
  FileStamp fileStamp, pathStamp;
  bool settled = false;  // the stamps may be trusted to show the next change
};

std::mutex g_keptLock;
KeptStore* g_kept = nullptr;
std::atomic<bool> g_tlsLibrarySetUp{false};  // by SetUpTlsLibrary, for the one clean-up that balances it

// Adds the certificates and revocation lists of the PEM text to the store, as OpenSSL's loading of a file does:
// false when the text does not parse or holds neither.
bool AddPemText(X509_STORE* store, const std::string& text) {
  BIO* in = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  if (!in) return false;
  STACK_OF(X509_INFO)* items = PEM_X509_INFO_read_bio(in, nullptr, nullptr, const_cast<char*>(""));
  BIO_free(in);
  if (!items) return false;
  int added = 0;
  bool ok = true;
  for (int i = 0; ok && i < sk_X509_INFO_num(items); ++i) {
    const X509_INFO* item = sk_X509_INFO_value(items, i);
    if (item->x509) ok = X509_STORE_add_cert(store, item->x509) == 1 && ++added;
    if (ok && item->crl) ok = X509_STORE_add_crl(store, item->crl) == 1 && ++added;
  }
  sk_X509_INFO_pop_free(items, X509_INFO_free);
  return ok && added > 0;
}

// Loads the CA file through ReadCaFile, which neither waits on a FIFO nor reads a device without end.
bool LoadCaFile(X509_STORE* store, const std::string& path, std::string& refusal) {
  std::string text;
  if (!ReadCaFile(path, text, refusal)) return false;
  if (AddPemText(store, text)) return true;
  refusal = "CA file " + path + " holds no PEM certificate";
  return false;
}

// A store of the authorities with the flags libcurl gives its own store when it verifies the peer: issuers
// from the store are tried first, and a trusted intermediate certificate ends a chain. nullptr when the
// file or the folder cannot be loaded, as libcurl fails then too, with the reason in `refusal`.
X509_STORE* ParseStore(const TrustedAuthorities& trusted, std::string& refusal) {
  X509_STORE* store = X509_STORE_new();
  if (!store) return nullptr;
  bool loaded = trusted.caFile.empty() || LoadCaFile(store, trusted.caFile, refusal);
  if (loaded && !trusted.caPath.empty() && X509_STORE_load_path(store, trusted.caPath.c_str()) != 1) {
    refusal = "CA folder " + trusted.caPath + " cannot be loaded";
    loaded = false;
  }
  if (!loaded) {
    X509_STORE_free(store);
    return nullptr;
  }
  X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  return store;
}

// The kept store for these authorities, parsed again when they or their files changed; one reference
// for the caller, nullptr when it cannot be made.
X509_STORE* AcquireStore(const TrustedAuthorities& trusted) {
  try {
    std::lock_guard<std::mutex> guard(g_keptLock);
    if (!g_kept) g_kept = new KeptStore();
    KeptStore& kept = *g_kept;
    // The stamps are taken before parsing: a change during the parse is seen by the next call.
    const FileStamp fileStamp = StampOf(trusted.caFile);
    const FileStamp pathStamp = StampOf(trusted.caPath);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const bool current = kept.store && kept.settled && kept.caFile == trusted.caFile &&
                         kept.caPath == trusted.caPath && kept.fileStamp == fileStamp && kept.pathStamp == pathStamp;
    if (!current) {
      X509_STORE* parsed = ParseStore(trusted, trusted.refusal);
      if (!parsed) return nullptr;
      kept.caFile = trusted.caFile;
      kept.caPath = trusted.caPath;
      if (kept.store) X509_STORE_free(kept.store);
      kept.store = parsed;
      kept.fileStamp = fileStamp;
      kept.pathStamp = pathStamp;
      kept.settled = SettledBefore(fileStamp, pathStamp, now);
    }
    return X509_STORE_up_ref(kept.store) == 1 ? kept.store : nullptr;
  } catch (...) {
    // A lock or a copy that failed: no exception may cross libcurl's C frames.
    return nullptr;
  }
}

// CURLOPT_SSL_CTX_FUNCTION: gives the new TLS context the kept store.
CURLcode UseKeptStore(CURL*, void* context, void* data) {
  const TrustedAuthorities& trusted = *static_cast<const TrustedAuthorities*>(data);
  X509_STORE* store = AcquireStore(trusted);
  if (!store) return CURLE_SSL_CACERT_BADFILE;
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(context), store);
  X509_STORE_free(store);  // the context holds its own reference
  return CURLE_OK;
}

// libcurl's own CA file and folder, which it would use when given none.
const TrustedAuthorities& LibcurlDefaults() {
  static const TrustedAuthorities defaults = [] {
    TrustedAuthorities found;
    if (CURL* handle = curl_easy_init()) {
      char* text = nullptr;
      if (curl_easy_getinfo(handle, CURLINFO_CAINFO, &text) == CURLE_OK && text) found.caFile = text;
      text = nullptr;
      if (curl_easy_getinfo(handle, CURLINFO_CAPATH, &text) == CURLE_OK && text) found.caPath = text;
      curl_easy_cleanup(handle);
    }
    return found;
  }();
  return defaults;
}

}  // namespace

bool ReadCaFile(const std::string& path, std::string& text, std::string& reason) {
  text.clear();
  reason.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    reason = "CA file " + path + " cannot be opened: " + std::strerror(errno);
    return false;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    reason = "CA file " + path + " is not a regular file";
    return false;
  }
  // Read to its end, one byte past the limit at most: a file that grows meanwhile is refused, not followed.
  bool readable = static_cast<std::uint64_t>(status.st_size) <= kMostCaFileBytes;
  try {
    if (readable) text.resize(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t length = 0;
    while (readable) {
      if (length == text.size()) text.resize(std::min(text.size() * 2, kMostCaFileBytes + 1));
      const ssize_t n = read(fd, &text[length], text.size() - length);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        readable = n == 0;
        if (!readable) reason = "CA file " + path + " cannot be read: " + std::strerror(errno);
        break;
      }
      length += static_cast<std::size_t>(n);
      if (length > kMostCaFileBytes) readable = false;
    }
    text.resize(readable ? length : 0);
  } catch (...) {
    close(fd);
    throw;
  }
  close(fd);
  if (!readable && reason.empty()) {
    reason = "CA file " + path + " is larger than " + std::to_string(kMostCaFileBytes) + " bytes";
  }
  return readable;
}

void SetUpTlsLibrary() {
  std::lock_guard<std::mutex> guard(g_keptLock);
  if (!g_tlsLibrarySetUp.load()) g_tlsLibrarySetUp.store(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK);
}

void SetUpTransportOnce() {
  if (!g_tlsLibrarySetUp.load(std::memory_order_acquire)) SetUpTlsLibrary();
}

void ReleaseKeptStore() {
  std::lock_guard<std::mutex> guard(g_keptLock);
  if (g_kept && g_kept->store) X509_STORE_free(g_kept->store);
  delete g_kept;
  g_kept = nullptr;
  if (g_tlsLibrarySetUp.load()) curl_global_cleanup();
  g_tlsLibrarySetUp.store(false);
}

TrustedAuthorities ChooseTrustedAuthorities(const std::string& bundle) {
  TrustedAuthorities trusted = LibcurlDefaults();
  // A bundle replaces the whole store: libcurl's CA file and its CA folder, which would otherwise keep every
  // system authority trusted beside the bundle.
  if (!bundle.empty()) {
    trusted.caFile = bundle;
    trusted.caPath.clear();
  }
  return trusted;
}

CURLcode SetTrustedAuthorities(CURL* handle, const TrustedAuthorities& trusted) {
  CURLcode result = curl_easy_setopt(handle, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  if (result == CURLE_OK) result = curl_easy_setopt(handle, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  if (result == CURLE_OK) result = curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &UseKeptStore);
  if (result == CURLE_OK) result = curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, const_cast<TrustedAuthorities*>(&trusted));
  return result;
}
