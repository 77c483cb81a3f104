// threads_win_test.cpp: a host that calls Lumora.dll from many threads at once against a gateway on 127.0.0.1
// inside this program that holds every answer until the expected number of requests is in flight together: the
// calls overlap (the gateway sees them all at once), each result holds its own request's data, 64 overlapping
// calls with texts past a first block all succeed in the 32-bit DLL, and the heaps hold no more once they end.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lumora.h"
#include "tests/support/test_threads.h"

namespace {

// How long the gateway holds an answer at most while it waits for the other requests.
constexpr DWORD kMostWaitMs = 30000;
// What the heaps may hold more after a later round than after the first: the module's own bookkeeping.
constexpr std::size_t kHeapSlack = 1u << 20;

// The bytes in use in every heap of the process (the C runtime's included), as HeapWalk reports its busy entries.
std::size_t HeapBytesInUse() {
  HANDLE heaps[64];
  const DWORD count = GetProcessHeaps(64, heaps);
  std::size_t busy = 0;
  for (DWORD i = 0; i < count && i < 64; ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[i], &entry)) {
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy += entry.cbData;
    }
    HeapUnlock(heaps[i]);
  }
  return busy;
}

// The value of a text member "name":"..." in a JSON text without escapes in it (the envelope's encData).
std::string TextMember(const std::string& json, const std::string& name) {
  const std::string key = "\"" + name + "\":\"";
  const std::size_t at = json.find(key);
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size();
  return json.substr(from, json.find('"', from) - from);
}

// An HTTP gateway on 127.0.0.1 that answers each POST with the request's sealed data sent back (the result then
// holds the request's own data), once `together` requests have reached it (or kMostWaitMs has passed).
class BarrierGateway {
 public:
  explicit BarrierGateway(int together) : together_(together) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener_, 256) == 0 &&
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
    acceptor_ = CreateThread(nullptr, 0, &Accept, this, 0, nullptr);
  }
  ~BarrierGateway() {
    closesocket(listener_);
    WaitForSingleObject(acceptor_, INFINITE);
    CloseHandle(acceptor_);
    while (open_.load() > 0) Sleep(1);  // the last answers are being sent
    WSACleanup();
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int mostInFlight() const { return mostInFlight_.load(); }

 private:
  struct Connection {
    BarrierGateway* gateway;
    SOCKET socket;
  };

  static DWORD WINAPI Accept(LPVOID self) {
    auto* gateway = static_cast<BarrierGateway*>(self);
    for (;;) {
      const SOCKET client = accept(gateway->listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return 0;
      ++gateway->open_;
      HANDLE thread = CreateThread(nullptr, 64 * 1024, &Serve, new Connection{gateway, client}, 0, nullptr);
      if (thread) CloseHandle(thread);
    }
  }

  static DWORD WINAPI Serve(LPVOID parameter) {
    Connection* connection = static_cast<Connection*>(parameter);
    BarrierGateway& gateway = *connection->gateway;
    const std::string body = ReadRequestBody(connection->socket);
    gateway.WaitForTheOthers();
    const std::string answer = "{\"code\":0,\"encData\":\"" + TextMember(body, "encData") + "\"}";
    const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                 std::to_string(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer;
    send(connection->socket, response.data(), static_cast<int>(response.size()), 0);
    --gateway.inFlight_;
    shutdown(connection->socket, SD_SEND);
    closesocket(connection->socket);
    delete connection;
    --gateway.open_;
    return 0;
  }

  // The request's body: the headers up to the blank line, a "100 Continue" when the client expects one, then
  // Content-Length bytes.
  static std::string ReadRequestBody(SOCKET socket) {
    std::string received;
    char buffer[16384];
    std::size_t headersEnd = std::string::npos;
    while (headersEnd == std::string::npos) {
      const int got = recv(socket, buffer, sizeof buffer, 0);
      if (got <= 0) return "";
      received.append(buffer, static_cast<std::size_t>(got));
      headersEnd = received.find("\r\n\r\n");
    }
    std::string headers = received.substr(0, headersEnd);
    std::transform(headers.begin(), headers.end(), headers.begin(), [](char c) { return static_cast<char>(tolower(c)); });
    const std::size_t lengthAt = headers.find("content-length:");
    const std::size_t length = lengthAt == std::string::npos ? 0 : std::strtoul(headers.c_str() + lengthAt + 15, nullptr, 10);
    if (headers.find("expect: 100-continue") != std::string::npos) {
      const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
      send(socket, kContinue, sizeof kContinue - 1, 0);
    }
    std::string body = received.substr(headersEnd + 4);
    while (body.size() < length) {
      const int got = recv(socket, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      body.append(buffer, static_cast<std::size_t>(got));
    }
    return body;
  }

  void WaitForTheOthers() {
    const int inFlight = ++inFlight_;
    for (int seen = mostInFlight_.load(); inFlight > seen && !mostInFlight_.compare_exchange_weak(seen, inFlight);) {
    }
    ++arrived_;
    const DWORD start = GetTickCount();
    while (arrived_.load() < together_ && GetTickCount() - start < kMostWaitMs) Sleep(2);
  }

  const int together_;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  HANDLE acceptor_ = nullptr;
  std::atomic<int> arrived_{0};
  std::atomic<int> inFlight_{0};
  std::atomic<int> mostInFlight_{0};
  std::atomic<int> open_{0};
};

class ThreadsWinTest : public ::testing::Test {
 protected:
  ThreadsWinTest() {
    SetEnvironmentVariableA("LUMORA_APP_ID", "DEMO0000000000000000000000000001");
    SetEnvironmentVariableA("LUMORA_APP_KEY", "00112233445566778899AABBCCDDEEFF");
  }
};

// `threads` threads of `calls` calls each, every request with a memo of `memoBytes` bytes and a tag of its own;
// answers how many calls failed or came back without their own data.
int CallFromThreads(const std::string& url, int threads, int calls, std::size_t memoBytes) {
  std::atomic<int> wrong{0};
  RunOnThreads(threads, [&](int t) {
    const std::string memo(memoBytes, static_cast<char>('a' + t % 26));
    for (int i = 0; i < calls; ++i) {
      const std::string tag = std::to_string(t * 1000 + i);
      const std::string request = "{\"data\":{\"QrMode\":1,\"tag\":\"" + tag + "\",\"memo\":\"" + memo + "\"}}";
      std::vector<char> result(memoBytes + 65536, '\0');
      const std::string code = LumoraTransEx(url.c_str(), request.c_str(), result.data(), result.size());
      const std::string text = result.data();
      if (code != "0000" || text.find("\"tag\":\"" + tag + "\"") == std::string::npos ||
          text.find("\"memo\":\"" + memo + "\"") == std::string::npos) {
        if (wrong++ == 0) std::fprintf(stderr, "call %s: %s %.300s\n", tag.c_str(), code.c_str(), text.c_str());
      }
    }
  });
  return wrong.load();
}

TEST_F(ThreadsWinTest, CallsOnEightThreadsOverlapAndEachResultHoldsItsOwnData) {
  BarrierGateway gateway(8);
  EXPECT_EQ(CallFromThreads(gateway.url(), 8, 4, 16), 0);
  EXPECT_EQ(gateway.mostInFlight(), 8) << "the calls did not all reach the gateway at once";
}

// 64 overlapping calls with texts past a growing block's first size. The process's heaps keep the segments that
// 64 calls at once had in use (the address space stays grown, and moves by some tens of MiB from round to round as
// Wine reuses them and the threads' stacks), but what is in use in them after a round is what it was after the
// first: the module keeps nothing of an overlapping call (a block kept would hold over 100 MiB a round).
TEST_F(ThreadsWinTest, SixtyFourOverlappingCallsSucceedAndKeepNothingOnceTheyHaveEnded) {
  std::size_t firstRound = 0;
  std::size_t inUse = 0;
  for (int round = 0; round < 3; ++round) {
    {
      BarrierGateway gateway(64);
      EXPECT_EQ(CallFromThreads(gateway.url(), 64, 1, 200000), 0) << "round " << round;
      EXPECT_EQ(gateway.mostInFlight(), 64) << "the 64 calls did not all reach the gateway at once";
    }
    inUse = HeapBytesInUse();
    std::printf("round %d: heaps in use %zu KiB\n", round, inUse >> 10);
    if (round == 0) firstRound = inUse;
  }
  EXPECT_LT(inUse, firstRound + kHeapSlack) << "in use after the first round " << firstRound << ", after the third "
                                            << inUse;
}

}  // namespace
