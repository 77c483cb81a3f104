// unload_test.cpp: a host that loads the shipped library, makes one call and unloads it, over and over, as hosts
// that load the module per transaction do: the address space and the open descriptors stay flat, the library is
// really gone after each unload, and every call of a fresh load gets its right result. A program of its own
// that does not link the module, so that the library and the libraries it needs come and go with each cycle.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fixtures/tls_certificate.h"
#include "tests/support/gateway_process.h"
#include "tests/support/process_status_posix.h"
#include "tests/support/test_support.h"

// Under AddressSanitizer freed blocks wait in a quarantine of up to 256 MiB, which would show as growth.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=1"; }

namespace {

using TransFunction = const char* (*)(const char*, const char*, char*);

// Cycles before the address space is measured: the loader's and the allocator's own first growth.
constexpr int kWarmUpCycles = 5;
// Growth of the address space allowed over the measured cycles (one cycle that kept the three large blocks
// would add 30 MiB, one that kept the system's CA store about 800 KiB).
constexpr long kAddressSpaceSlackKib = 4096;
// Under AddressSanitizer each load also adds to the sanitizer's own records, which it never gives back (measured:
// about 290 KiB a cycle, with no leak that its leak checker finds); allowed on top, per cycle.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kSanitizerKibPerCycle = 512;
#else
constexpr long kSanitizerKibPerCycle = 0;
#endif
constexpr char kRequest[] = "{\"data\":{\"QrMode\":1,\"ecQrCode\":\"1234567890123456789012345678\"}}";

// The cycles of each case: LUMORA_TEST_UNLOAD_CYCLES (the slow run asks for 1,000), else 100.
int MeasuredCycles() {
  const char* text = std::getenv("LUMORA_TEST_UNLOAD_CYCLES");
  const int cycles = text ? std::atoi(text) : 0;
  return cycles > 0 ? cycles : 100;
}

// One cycle: load, one call, unload. The call's code, or what went wrong.
std::string LoadCallUnload(const std::string& url, std::vector<char>& result) {
  void* library = dlopen(LUMORA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!library) return std::string("dlopen: ") + dlerror();
  const auto trans = reinterpret_cast<TransFunction>(dlsym(library, "LumoraTrans"));
  const std::string code = trans ? trans(url.c_str(), kRequest, result.data()) : "no LumoraTrans";
  dlclose(library);
  if (void* left = dlopen(LUMORA_LIBRARY, RTLD_NOW | RTLD_NOLOAD)) {
    dlclose(left);
    return "still loaded after dlclose";
  }
  return code;
}

// The certificate for "localhost" made in `folder`, for the https simulator.
TlsCertificate CertificateIn(const TempFolder& folder) {
  TlsCertificate certificate;
  if (!MakeSelfSignedCertificate(folder.path(), "localhost", certificate)) certificate = TlsCertificate();
  return certificate;
}

// The https simulator's URL with the name its certificate carries, which is what the client checks.
std::string ByName(std::string url) {
  const std::size_t host = url.find("127.0.0.1");
  if (host != std::string::npos) url.replace(host, 9, "localhost");
  return url;
}

class UnloadTest : public ::testing::Test {
 protected:
  TempFolder folder_;
  const TlsCertificate certificate_ = CertificateIn(folder_);
  GatewayProcess plain_{LUMORA_GATEWAY_EXE, {"--port", "0", "--quiet"}, folder_.path() + "plain.out"};
  GatewayProcess tls_{LUMORA_GATEWAY_EXE,
                      {"--port", "0", "--quiet", "--https", certificate_.certFile, certificate_.keyFile},
                      folder_.path() + "tls.out"};
  const std::string plainUrl_ = plain_.WaitForUrl();
  const std::string tlsUrl_ = ByName(tls_.WaitForUrl());
  ScopedSetting appId_{"LUMORA_APP_ID", kDemoAppId};
  ScopedSetting appKey_{"LUMORA_APP_KEY", kDemoAppKey};
  ScopedSetting logDir_{"LUMORA_LOG_DIR", folder_.path().c_str()};
};

TEST_F(UnloadTest, LoadOneCallUnloadKeepsTheAddressSpaceFlat) {
  ASSERT_FALSE(certificate_.certFile.empty());
  ASSERT_FALSE(plainUrl_.empty());
  ASSERT_FALSE(tlsUrl_.empty());
  const struct {
    const char* what;
    const std::string& url;
    const char* codePage;
    const char* bundle;
    const char* code;
  } cases[] = {
      {"http, code page 936", plainUrl_, "GBK", nullptr, "0000"},
      {"http, a code page through iconv", plainUrl_, "ISO-8859-15", nullptr, "0000"},
      // The system's store of some 140 authorities is parsed and kept; the server's own certificate is not
      // among them.
      {"https, the system's authorities", tlsUrl_, "GBK", nullptr, "-3"},
      {"https, a bundle", tlsUrl_, "GBK", certificate_.certFile.c_str(), "0000"},
  };
  const int cycles = MeasuredCycles();
  std::vector<char> result(1 << 20, '\0');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedSetting page("LUMORA_CODEPAGE", c.codePage);
    ScopedSetting bundle("LUMORA_CA_BUNDLE", c.bundle);
    for (int i = 0; i < kWarmUpCycles; ++i) ASSERT_EQ(LoadCallUnload(c.url, result), c.code);
    const long sizeBefore = ProcessStatusValue("VmSize");
    const int descriptorsBefore = OpenDescriptorCount();
    int wrong = 0;
    std::string firstWrong;
    for (int i = 0; i < cycles; ++i) {
      const std::string code = LoadCallUnload(c.url, result);
      if (code != c.code && wrong++ == 0) firstWrong = "cycle " + std::to_string(i) + ": " + code;
    }
    const long growth = ProcessStatusValue("VmSize") - sizeBefore;
    std::printf("unload: %s: %d cycles, address space %+ld KiB\n", c.what, cycles, growth);
    EXPECT_EQ(wrong, 0) << firstWrong;
    EXPECT_LE(growth, kAddressSpaceSlackKib + kSanitizerKibPerCycle * cycles) << "after " << cycles << " cycles";
    EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
  }
}

}  // namespace
