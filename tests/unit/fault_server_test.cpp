// fault_server_test.cpp: whole calls against a loopback server that misbehaves on the wire: a reset
// in the middle of the body, a slow drip, answers at and past the 10 MiB limit, invalid gzip, a
// close-delimited HTTP/1.0 answer and failed TLS handshakes. Each gives its documented code and
// message, and the result buffer holds a valid result.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "envelope/json_rules.h"
#include "tests/support/fake_gateway.h"
#include "tests/support/raw_http.h"
#include "host/codepage.h"
#include "tests/support/test_support.h"
#include "transport/http_post.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIoTimeoutMs = 10000;
constexpr const char* kRequest = "{\"data\":{\"QrMode\":1}}";
constexpr const char* kOpenedData = "{\"a\":1}";

bool SendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads one HTTP request (head and Content-Length body), bounded by kIoTimeoutMs.
void ReadRequest(int fd) { ReadHttpRequest(fd, kIoTimeoutMs); }

// Waits up to `ms` for the peer to send something (a TLS client's hello) and drops it.
void DropWhatArrives(int fd, int ms) {
  pollfd readable{fd, POLLIN, 0};
  if (poll(&readable, 1, ms) == 1) {
    char chunk[4096];
    (void)recv(fd, chunk, sizeof chunk, 0);
  }
}

// Closes with a reset instead of an orderly end.
void CloseWithReset(int fd) {
  const linger abort{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  close(fd);
}

std::string Head(std::size_t contentLength, const std::string& extra = "") {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(contentLength) +
         "\r\n" + extra + "Connection: close\r\n\r\n";
}

// A server on 127.0.0.1 at a free port that treats every connection with the test's behaviour.
class FaultServer {
 public:
  using Behaviour = std::function<void(int fd)>;

  explicit FaultServer(Behaviour behaviour) : behaviour_(std::move(behaviour)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no loopback listener";
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FaultServer() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  std::string url(const char* scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + "/";
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd waiting{fd_, POLLIN, 0};
      if (poll(&waiting, 1, 50) != 1) continue;
      const int connection = accept(fd_, nullptr, nullptr);
      if (connection < 0) continue;
      behaviour_(connection);
    }
  }

  Behaviour behaviour_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class FaultServerTest : public CallTest {
 protected:
  // A call whose result buffer takes the largest result (an answer of 10,485,759 bytes).
  std::string CallWithRoomFor(const std::string& url, std::size_t size) {
    result_.assign(size, '\x7f');
    code_ = LumoraTrans(url.c_str(), kRequest, result_.data());
    return code_;
  }

  // The result is the two-member failure result of a transport failure with this message.
  void ExpectTransportFailure(const std::string& message) {
    Json::Value value;
    ASSERT_TRUE(ParseJson(result().c_str(), value)) << result();
    EXPECT_EQ(value.size(), 2u) << result();
    EXPECT_EQ(value["code"].asInt(), -3) << result();
    EXPECT_EQ(value["codeMessage"].asString(), message) << result();
  }

  static std::string SucceededResult() {
    return "{\"code\":0,\"codeMessage\":\"" + kGbkSucceeded + "\",\"data\":" + kOpenedData + ",\"extra\":[null]}";
  }
};

std::string SealedAnswer() { return "{\"code\":0,\"encData\":\"" + Seal(kOpenedData) + "\"}"; }

TEST_F(FaultServerTest, AResetInTheMiddleOfTheBodyIsAReceiveFailure) {
  FaultServer server([](int fd) {
    ReadRequest(fd);
    const std::string body = SealedAnswer();
    SendAll(fd, Head(body.size() + 1000) + body.substr(0, body.size() / 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    CloseWithReset(fd);
  });
  EXPECT_EQ(Call(kRequest, server.url()), "-3");
  ExpectTransportFailure(curl_easy_strerror(CURLE_RECV_ERROR));
}

TEST_F(FaultServerTest, ASlowDripThatEndsWithinThirtySecondsIsAnAnswer) {
  // About five seconds for the whole answer, one byte at a time.
  const std::string body = SealedAnswer();
  const auto pause = std::chrono::milliseconds(5000 / body.size());
  FaultServer server([&](int fd) {
    ReadRequest(fd);
    SendAll(fd, Head(body.size()));
    for (char c : body) {
      if (!SendAll(fd, std::string(1, c))) break;
      std::this_thread::sleep_for(pause);
    }
    close(fd);
  });
  const auto start = Clock::now();
  EXPECT_EQ(Call(kRequest, server.url()), "0000");
  EXPECT_GE(Clock::now() - start, std::chrono::seconds(4));
  EXPECT_EQ(result(), SucceededResult());
}

struct SizeCase {
  std::size_t size;
  const char* code;
};

TEST_F(FaultServerTest, AnswersFromTenMebibytesOnAreRefusedAndSmallerOnesTaken) {
  // A valid answer padded to the size: {"code":0,"encData":"...","pad":"xxx..."}
  auto answerOf = [](std::size_t size) {
    std::string answer = SealedAnswer();
    answer.pop_back();
    answer += ",\"pad\":\"";
    answer += std::string(size - answer.size() - 2, 'x') + "\"}";
    return answer;
  };
  const SizeCase cases[] = {{kTextBlockSize - 1, "0000"}, {kTextBlockSize, "-3"}, {kTextBlockSize + 4096, "-3"}};
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string body = answerOf(c.size);
    ASSERT_EQ(body.size(), c.size);
    FaultServer server([&](int fd) {
      ReadRequest(fd);
      SendAll(fd, Head(body.size()) + body);
      close(fd);
    });
    EXPECT_EQ(CallWithRoomFor(server.url(), 2 * kTextBlockSize), c.code);
    if (std::string(c.code) == "0000") {
      const std::string expected = "{\"code\":0,\"codeMessage\":\"" + kGbkSucceeded + "\",\"data\":" + kOpenedData +
                                   ",\"extra\":[null],\"pad\":\"" + std::string(c.size - SealedAnswer().size() - 9, 'x') +
                                   "\"}";
      EXPECT_TRUE(result() == expected) << result().substr(0, 200);
    } else {
      ExpectTransportFailure(FixedText("网关应答报文过长(超过10485759字节)"));
    }
  }
}

TEST_F(FaultServerTest, InvalidGzipIsAContentEncodingFailure) {
  const char kDamagedStream[] = "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03 not a deflate stream";
  const std::string bodies[] = {
      std::string(kDamagedStream, sizeof kDamagedStream - 1),  // a gzip header, then garbage
      SealedAnswer(),                                          // no gzip at all
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    FaultServer server([&](int fd) {
      ReadRequest(fd);
      SendAll(fd, Head(body.size(), "Content-Encoding: gzip\r\n") + body);
      close(fd);
    });
    EXPECT_EQ(Call(kRequest, server.url()), "-3");
    ExpectTransportFailure(curl_easy_strerror(CURLE_BAD_CONTENT_ENCODING));
  }
}

TEST_F(FaultServerTest, ACloseDelimitedHttp10AnswerIsTakenWhole) {
  FaultServer server([](int fd) {
    ReadRequest(fd);
    // No Content-Length: the body ends where the server closes.
    SendAll(fd, "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n" + SealedAnswer());
    shutdown(fd, SHUT_WR);
    DropWhatArrives(fd, 1000);
    close(fd);
  });
  EXPECT_EQ(Call(kRequest, server.url()), "0000");
  EXPECT_EQ(result(), SucceededResult());
}

struct HandshakeCase {
  const char* name;
  FaultServer::Behaviour behaviour;
};

TEST_F(FaultServerTest, AFailedTlsHandshakeIsAnSslConnectFailure) {
  const HandshakeCase cases[] = {
      {"plain HTTP answers the hello",
       [](int fd) {
         DropWhatArrives(fd, kIoTimeoutMs);
         SendAll(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
         close(fd);
       }},
      {"closed after the hello", [](int fd) {
         DropWhatArrives(fd, kIoTimeoutMs);
         close(fd);
       }},
      {"reset after the hello", [](int fd) {
         DropWhatArrives(fd, kIoTimeoutMs);
         CloseWithReset(fd);
       }},
  };
  for (const HandshakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    FaultServer server(c.behaviour);
    EXPECT_EQ(Call(kRequest, server.url("https")), "-3");
    ExpectTransportFailure(curl_easy_strerror(CURLE_SSL_CONNECT_ERROR));
  }
}

}  // namespace
