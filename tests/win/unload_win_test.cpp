// unload_win_test.cpp: a host that loads Lumora.dll, makes one call and frees it, over and over, as hosts that
// load the module per transaction do: the address space stays flat (a 32-bit host ran out of it after about 62
// cycles while the DLL left its three 10 MiB blocks behind), the DLL is really gone after each FreeLibrary, and
// every call of a fresh load ends as it should. The call's gateway is a loopback port that this program holds
// bound without listening, so that each exchange is refused at once.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using TransFunction = const char*(__stdcall*)(const char*, const char*, char*);

constexpr int kWarmUpCycles = 5;
// Growth of the address space allowed over the measured cycles; one cycle that kept the blocks adds 30 MiB.
constexpr std::size_t kAddressSpaceSlack = 16u << 20;
constexpr char kRequest[] = "{\"data\":{\"QrMode\":1,\"ecQrCode\":\"1234567890123456789012345678\"}}";

// LUMORA_TEST_UNLOAD_CYCLES (the slow run asks for 1,000), else 300.
int MeasuredCycles() {
  const char* text = std::getenv("LUMORA_TEST_UNLOAD_CYCLES");
  const int cycles = text ? std::atoi(text) : 0;
  return cycles > 0 ? cycles : 300;
}

// The bytes of the process's address space that are reserved or committed.
std::size_t UsedAddressSpace() {
  std::size_t used = 0;
  MEMORY_BASIC_INFORMATION region{};
  for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;) {
    if (region.State != MEM_FREE) used += region.RegionSize;
    const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    if (next <= at) break;
    at = next;
  }
  return used;
}

// A loopback port bound for the object's lifetime and never listened on: connections to it are refused.
class RefusingPort {
 public:
  RefusingPort() {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (socket_ != INVALID_SOCKET && bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~RefusingPort() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    if (started_) WSACleanup();
  }
  int port() const { return port_; }

 private:
  bool started_ = false;
  SOCKET socket_ = INVALID_SOCKET;
  int port_ = 0;
};

// One cycle: load, one call, free. The call's code, or what went wrong.
std::string LoadCallFree(const std::string& url, std::vector<char>& result) {
  const HMODULE module = LoadLibraryA("Lumora.dll");
  if (!module) return "LoadLibrary error " + std::to_string(GetLastError());
  const auto trans = reinterpret_cast<TransFunction>(reinterpret_cast<void*>(GetProcAddress(module, "LumoraTrans")));
  const std::string code = trans ? trans(url.c_str(), kRequest, result.data()) : "no LumoraTrans";
  FreeLibrary(module);
  if (GetModuleHandleA("Lumora.dll")) return "still loaded after FreeLibrary";
  return code;
}

TEST(Unload, LoadOneCallFreeKeepsTheAddressSpaceFlat) {
  SetEnvironmentVariableA("LUMORA_APP_ID", "DEMO0000000000000000000000000001");
  SetEnvironmentVariableA("LUMORA_APP_KEY", "00112233445566778899AABBCCDDEEFF");
  RefusingPort refusing;
  ASSERT_NE(0, refusing.port());
  const std::string url = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/";
  std::vector<char> result(1 << 20, '\0');
  for (int i = 0; i < kWarmUpCycles; ++i) ASSERT_EQ("-3", LoadCallFree(url, result));
  const std::size_t before = UsedAddressSpace();
  const int cycles = MeasuredCycles();
  int wrong = 0;
  std::string firstWrong;
  for (int i = 0; i < cycles; ++i) {
    const std::string code = LoadCallFree(url, result);
    if (code != "-3" && wrong++ == 0) firstWrong = "cycle " + std::to_string(i) + ": " + code + " " + result.data();
  }
  const std::size_t after = UsedAddressSpace();
  std::printf("unload: %d cycles, address space %+lld KiB\n", cycles,
              (static_cast<long long>(after) - static_cast<long long>(before)) / 1024);
  EXPECT_EQ(0, wrong) << firstWrong;
  EXPECT_LE(after, before + kAddressSpaceSlack) << "after " << cycles << " cycles";
}

}  // namespace
