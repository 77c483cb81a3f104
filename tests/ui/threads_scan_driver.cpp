// threads_scan_driver.cpp: calls from two threads of one host while a scan window is open, for the scan window's
// tests under Xvfb (Linux, and the Windows build under Wine): the module linked in, its skin beside the program.
//
// Usage: threads_scan_driver beside URL SIGNAL_FILE | threads_scan_driver two URL
//   beside: one thread's call opens the scan window; the other thread waits until SIGNAL_FILE exists (the test
//           makes it once the window is open) and makes a call that needs no scan. Lines: "beside: CODE" and
//           "scan: CODE ecQrCode=TEXT".
//   two:    two threads' calls both need a scan. Lines: "scan N: CODE ecQrCode=TEXT", in the order they end.
// LUMORA_APP_ID, LUMORA_APP_KEY and LUMORA_LOG_DIR come from the environment.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lumora.h"
#include "tests/support/test_threads.h"

namespace {

// No QrMode: the call opens the scan window.
constexpr const char* kScanRequest = "{\"transType\":\"ec.query\",\"data\":{\"patientName\":\"scan\"}}";
constexpr const char* kPlainRequest = "{\"transType\":\"ec.query\",\"data\":{\"QrMode\":\"1\",\"patientName\":\"beside\"}}";

void PrintLine(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// The scanned code as the result's data holds it (the gateway's /echo gives the request's data back).
std::string ScannedCode(const std::string& result) {
  const std::string key = "\"ecQrCode\":\"";
  const std::size_t at = result.find(key);
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size();
  return result.substr(from, result.find('"', from) - from);
}

std::string Call(const std::string& url, const char* request, std::string& result) {
  std::vector<char> buffer(1 << 16, '\0');
  const std::string code = LumoraTrans(url.c_str(), request, buffer.data());
  result = buffer.data();
  return code;
}

bool WaitForFile(const char* path) {
  for (int i = 0; i < 6000; ++i) {  // 60 s at most
    if (std::FILE* file = std::fopen(path, "rb")) {
      std::fclose(file);
      return true;
    }
    SleepForMs(10);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  const std::string url = argv[2];
  if (mode == "beside" && argc == 4) {
    const char* signal = argv[3];
    RunOnThreads(2, [&](int t) {
      std::string result;
      if (t == 0) {
        const std::string code = Call(url, kScanRequest, result);
        PrintLine("scan: " + code + " ecQrCode=" + ScannedCode(result));
      } else {
        if (!WaitForFile(signal)) return PrintLine("beside: no signal");
        PrintLine("beside: " + Call(url, kPlainRequest, result));
      }
    });
    return 0;
  }
  if (mode == "two") {
    RunOnThreads(2, [&](int t) {
      std::string result;
      const std::string code = Call(url, kScanRequest, result);
      PrintLine("scan " + std::to_string(t) + ": " + code + " ecQrCode=" + ScannedCode(result));
    });
    return 0;
  }
  return 2;
}
