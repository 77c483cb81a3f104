// transport_test.cpp: the HTTP POST against real loopback servers (plain, TLS, silent, closed).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <iconv.h>
#include <net/if.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <httplib.h>

#include "tests/fixtures/tls_certificate.h"
#include "tests/support/child_process.h"
#include "tests/support/raw_http.h"
#include "tests/support/test_support.h"
#include "tools/lumora-gateway/gzip.h"
#include "transport/ca_store.h"
#include "transport/http_post.h"

namespace {

constexpr char kSentinel = 'Z';  // what the caller's buffers hold before the call

std::string ToGbk(const std::string& utf8) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  char* to = &out[0];
  size_t inLeft = utf8.size(), outLeft = out.size();
  iconv(cd, &in, &inLeft, &to, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

bool AllSentinel(const std::vector<char>& buffer) {
  for (char c : buffer) {
    if (c != kSentinel) return false;
  }
  return true;
}

// Whether the buffer holds nothing of an answer: every byte as the caller left it, or zeroed again.
bool HoldsNoAnswer(const std::vector<char>& buffer) {
  for (char c : buffer) {
    if (c != kSentinel && c != '\0') return false;
  }
  return true;
}

// What one PostToUrl call left in the caller's buffers.
struct PostOutcome {
  int result = -1;
  std::string message;  // up to its NUL, when the buffer was written
  std::string answer;
  std::string detail;  // up to its NUL, when the buffer was written
  std::size_t zerosAfterAnswer = 0;  // the zero bytes from the answer's NUL on, before the caller's bytes
  bool messageUntouched = false;
  bool holdsNoAnswer = false;  // the answer buffer as given, or zeroed again where an answer was received
  bool detailUntouched = false;
};

PostOutcome PostTo(const std::string& url, const std::string& envelope) {
  std::vector<char> message(kMessageSize, kSentinel);
  std::vector<char> answer(kTextBlockSize, kSentinel);
  std::vector<char> detail(kMessageSize, kSentinel);
  PostOutcome outcome;
  outcome.result = PostToUrl(url.c_str(), message.data(), envelope.c_str(), answer.data(), detail.data());
  outcome.messageUntouched = AllSentinel(message);
  outcome.holdsNoAnswer = HoldsNoAnswer(answer);
  outcome.detailUntouched = AllSentinel(detail);
  if (!outcome.detailUntouched) outcome.detail.assign(detail.data(), strnlen(detail.data(), kMessageSize));
  if (!outcome.messageUntouched) outcome.message.assign(message.data(), strnlen(message.data(), kMessageSize));
  if (!AllSentinel(answer)) outcome.answer.assign(answer.data(), strnlen(answer.data(), kTextBlockSize));
  for (std::size_t at = outcome.answer.size(); at < answer.size() && answer[at] == '\0'; ++at) {
    ++outcome.zerosAfterAnswer;
  }
  return outcome;
}

// A socket listening on 127.0.0.1 at a free port. Until someone accepts, the kernel still
// completes the handshake, so a client connects and then hears nothing.
class LoopbackListener {
 public:
  LoopbackListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd_, 8);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackListener() { Close(); }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Accepts one connection, reads one request as raw bytes (bounded by 10 s) and answers "ok".
std::string CaptureOneRequest(int listenFd) {
  std::string request;
  pollfd waiting{listenFd, POLLIN, 0};
  if (poll(&waiting, 1, 10000) != 1) return request;
  const int fd = accept(listenFd, nullptr, nullptr);
  request = ReadHttpRequest(fd, 10000);
  const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
  send(fd, reply, sizeof reply - 1, MSG_NOSIGNAL);
  close(fd);
  return request;
}

// One canned answer of the test server.
struct CannedAnswer {
  CannedAnswer(int code = 200, std::string bytes = "", bool gzipped = false, std::string target = "")
      : status(code), body(std::move(bytes)), gzip(gzipped), location(std::move(target)) {}
  int status;
  std::string body;
  bool gzip;
  std::string location;
};

struct SeenRequest {
  std::string method;
  std::string body;
  httplib::Headers headers;
};

// An httplib server (plain or TLS) on 127.0.0.1 at a free port, answering from a table by path
// and remembering the last request per path.
class TestServer {
 public:
  explicit TestServer(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {
    auto handle = [this](const httplib::Request& request, httplib::Response& response) {
      Serve(request, response);
    };
    server_->Get(".*", handle);
    server_->Post(".*", handle);
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
  }
  ~TestServer() {
    server_->stop();
    thread_.join();
  }
  int port() const { return port_; }
  void Answer(const std::string& path, CannedAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[path] = std::move(answer);
  }
  SeenRequest Seen(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_[path];
  }

 private:
  void Serve(const httplib::Request& request, httplib::Response& response) {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_[request.path] = {request.method, request.body, request.headers};
    const auto found = answers_.find(request.path);
    if (found == answers_.end()) {
      response.status = 404;
      return;
    }
    const CannedAnswer& answer = found->second;
    response.status = answer.status;
    if (!answer.location.empty()) response.set_header("Location", answer.location);
    if (answer.gzip) response.set_header("Content-Encoding", "gzip");
    if (answer.body.empty()) return;
    // A sized provider sends the bytes as they are (the server compresses nothing itself).
    auto body = std::make_shared<std::string>(answer.gzip ? GzipBytes(answer.body) : answer.body);
    response.set_content_provider(body->size(), "application/json;charset=UTF-8",
                                  [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                    sink.write(body->data() + offset, length);
                                    return true;
                                  });
  }

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = -1;
  std::mutex mutex_;
  std::map<std::string, CannedAnswer> answers_;
  std::map<std::string, SeenRequest> seen_;
};

class TransportTest : public ::testing::Test {
 protected:
  ScopedSetting codePage_{"LUMORA_CODEPAGE", "UTF-8"};
  ScopedSetting caBundle_{"LUMORA_CA_BUNDLE", nullptr};
};

// ---- answers that reach the caller ----------------------------------------------------

struct AnswerCase {
  const char* name;
  CannedAnswer canned;
  std::string expected;
  std::size_t zerosAfter;  // the answer's NUL, and zeros over what followed a NUL inside it
};

TEST_F(TransportTest, DeliversTheBodyOfEveryCompletedExchange) {
  const std::string json = "{\"code\":0,\"message\":\"成功\"}";
  const std::vector<AnswerCase> cases = {
      {"ok", {200, json}, json, 1},
      {"status 500 with a body", {500, json}, json, 1},
      {"status 404 with a body", {404, "not here"}, "not here", 1},
      {"empty body", {200, ""}, "", 1},
      {"gzip-encoded body", {200, json, true}, json, 1},
      {"body with a NUL", {200, std::string("abc\0def", 7)}, "abc", 5},
      {"body opening with a NUL", {200, std::string("\0abc", 4)}, "", 5},
  };
  TestServer server(std::make_unique<httplib::Server>());
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    server.Answer("/case", c.canned);
    const PostOutcome outcome = PostTo("http://127.0.0.1:" + std::to_string(server.port()) + "/case", "{}");
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.answer, c.expected);
    EXPECT_EQ(outcome.zerosAfterAnswer, c.zerosAfter);
    EXPECT_TRUE(outcome.messageUntouched);
  }
}

TEST_F(TransportTest, FollowsARedirectAsLibcurlDoes) {
  TestServer server(std::make_unique<httplib::Server>());
  server.Answer("/moved", {302, "", false, "/target"});
  server.Answer("/target", {200, "final"});
  const PostOutcome outcome = PostTo("http://127.0.0.1:" + std::to_string(server.port()) + "/moved", "{\"a\":1}");
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.answer, "final");
  EXPECT_EQ(server.Seen("/moved").method, "POST");
  // libcurl turns a POST answered by 302 into a GET without a body.
  EXPECT_EQ(server.Seen("/target").method, "GET");
  EXPECT_EQ(server.Seen("/target").body, "");
}

TEST_F(TransportTest, SendsTheEnvelopeWithOneContentTypeLineAndGzipOffered) {
  LoopbackListener listener;
  const std::string envelope = "{\"encData\":\"AD62\",\"extra\":{\"GetTermName\":\"收费处\"}}";
  std::string raw;
  std::thread capture([&] { raw = CaptureOneRequest(listener.fd()); });
  const PostOutcome outcome = PostTo("http://127.0.0.1:" + std::to_string(listener.port()) + "/q", envelope);
  capture.join();
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.answer, "ok");
  const std::size_t headEnd = raw.find("\r\n\r\n");
  ASSERT_NE(headEnd, std::string::npos);
  const std::string head = raw.substr(0, headEnd + 2);
  EXPECT_EQ(head.rfind("POST /q HTTP/1.1\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("\r\nContent-Type:application/json; charset=UTF-8\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("Content-Type"), head.rfind("Content-Type")) << head;
  EXPECT_NE(head.find("\r\nAccept-Encoding: gzip\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("User-Agent"), std::string::npos) << head;
  EXPECT_EQ(raw.substr(headEnd + 4), envelope);
}

TEST_F(TransportTest, SendsALargeEnvelopeByteExact) {
  // The largest envelope carries a sealed text of up to 800,000 characters.
  std::string envelope = "{\"encData\":\"" + std::string(800000, 'A') + "\"}";
  TestServer server(std::make_unique<httplib::Server>());
  server.Answer("/big", {200, "ok"});
  const PostOutcome outcome = PostTo("http://127.0.0.1:" + std::to_string(server.port()) + "/big", envelope);
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(server.Seen("/big").body, envelope);
  EXPECT_EQ(server.Seen("/big").headers.count("Content-Type"), 1u);
  EXPECT_EQ(server.Seen("/big").headers.find("Content-Type")->second, "application/json; charset=UTF-8");
}

// ---- the answer limit -----------------------------------------------------------------

struct SizeCase {
  std::size_t size;
  bool gzip;
  int result;
};

TEST_F(TransportTest, TakesAnswersBelowTheBufferAndRefusesLargerOnes) {
  const std::vector<SizeCase> cases = {
      {kTextBlockSize - 1, false, 0},
      {kTextBlockSize, false, kAnswerTooLarge},
      {kTextBlockSize - 1, true, 0},
      {kTextBlockSize, true, kAnswerTooLarge},
      {3 * kTextBlockSize, false, kAnswerTooLarge},
  };
  TestServer server(std::make_unique<httplib::Server>());
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/size";
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + (c.gzip ? " gzip" : ""));
    server.Answer("/size", {200, std::string(c.size, 'x'), c.gzip});
    const PostOutcome outcome = PostTo(url, "{}");
    EXPECT_EQ(outcome.result, c.result);
    if (c.result == 0) {
      EXPECT_EQ(outcome.answer.size(), c.size);
      EXPECT_TRUE(outcome.messageUntouched);
    } else {
      EXPECT_TRUE(outcome.holdsNoAnswer);
      EXPECT_EQ(outcome.message, std::string("网关应答报文过长(超过10485759字节)"));
    }
  }
}

TEST(CurlWriteToBuffer, PutsChunksIntoTheBufferUpToTheLimit) {
  char bytes[] = "abc";
  AnswerSink sink;
  EXPECT_EQ(CurlWriteToBuffer(bytes, 1, 3, &sink), static_cast<std::size_t>(-1));  // no buffer
  std::vector<char> buffer(kTextBlockSize, kSentinel);
  sink.buffer = buffer.data();
  EXPECT_EQ(CurlWriteToBuffer(bytes, 1, 3, nullptr), static_cast<std::size_t>(-1));
  EXPECT_EQ(CurlWriteToBuffer(nullptr, 1, 3, &sink), static_cast<std::size_t>(-1));
  EXPECT_EQ(CurlWriteToBuffer(bytes, 1, 3, &sink), 3u);
  EXPECT_EQ(CurlWriteToBuffer(bytes, 1, 2, &sink), 2u);
  EXPECT_EQ(sink.length, 5u);
  EXPECT_EQ(std::string(buffer.data(), 6), "abcab" + std::string(1, kSentinel));
  sink.length = kTextBlockSize - 2;
  EXPECT_EQ(CurlWriteToBuffer(bytes, 1, 1, &sink), 1u);  // kTextBlockSize - 1 bytes in all
  EXPECT_FALSE(sink.tooLarge);
  EXPECT_EQ(CurlWriteToBuffer(bytes, 1, 1, &sink), 0u);  // the NUL would no longer fit
  EXPECT_TRUE(sink.tooLarge);
  EXPECT_EQ(CurlWriteToBuffer(bytes, 1, 1, &sink), 0u);  // nothing more is taken
  EXPECT_EQ(buffer[kTextBlockSize - 1], kSentinel);
}

// ---- failures -------------------------------------------------------------------------

TEST_F(TransportTest, ReportsARefusedConnection) {
  LoopbackListener closed;
  const int port = closed.port();
  closed.Close();
  const PostOutcome outcome = PostTo("http://127.0.0.1:" + std::to_string(port) + "/", "{}");
  EXPECT_EQ(outcome.result, CURLE_COULDNT_CONNECT);
  EXPECT_EQ(outcome.message, std::string("服务器连接失败。"));
  EXPECT_TRUE(outcome.holdsNoAnswer);
}

// The detail of a failed post made in a child inside a network namespace of its own, with only its loopback
// interface up: no port is open there, and nothing leaves the machine. "skip" when no namespace can be made.
std::string DetailInOwnNetwork(const std::string& url) {
  return RunInChild(
      [&url] {
        if (unshare(CLONE_NEWNET) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return std::string("skip");
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq loopback{};
        std::strcpy(loopback.ifr_name, "lo");
        const bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &loopback) == 0 &&
                        (loopback.ifr_flags |= IFF_UP, ioctl(fd, SIOCSIFFLAGS, &loopback) == 0);
        if (fd >= 0) close(fd);
        if (!up) return std::string("skip");
        return PostTo(url, "{}").detail;
      },
      60);
}

// The detail of a failure: libcurl's error buffer and the host and port of the URL it last used (a redirect's
// target); the module's own failures and successes leave the detail buffer as it was, or empty.
TEST_F(TransportTest, ExplainsAFailureWithLibcurlsErrorBufferAndTheEndpoint) {
  LoopbackListener closed;
  const std::string port = std::to_string(closed.port());
  closed.Close();
  TestServer server(std::make_unique<httplib::Server>());
  const std::string served = "http://127.0.0.1:" + std::to_string(server.port());
  server.Answer("/moved", {302, "", false, "http://127.0.0.1:" + port + "/gone"});
  server.Answer("/ok", {200, "fine"});
  server.Answer("/large", {200, std::string(kTextBlockSize, 'x')});
  struct DetailCase {
    const char* name;
    std::string url;
    std::string pattern;  // the whole detail; "" for an empty one, "-" for an untouched buffer
    bool ownNetwork = false;  // posted inside a network namespace of the test's own (DetailInOwnNetwork)
  };
  const std::vector<DetailCase> cases = {
      {"refused", "http://127.0.0.1:" + port + "/",
       "Failed to connect to 127\\.0\\.0\\.1 port " + port + " after \\d+ ms: .+ \\(127\\.0\\.0\\.1:" + port + "\\)"},
      {"redirected to a refusing port", served + "/moved", ".+ \\(127\\.0\\.0\\.1:" + port + "\\)"},
      {"unsupported scheme", "nosuchscheme://127.0.0.1/", "Protocol \"nosuchscheme\" not supported.*"},
      {"the answer too large for the buffer", served + "/large", ""},
      {"an answer", served + "/ok", "-"},
      // Without a port in the URL: the scheme's.
      {"refused, the URL naming no port", "http://127.0.0.1/", ".+ \\(127\\.0\\.0\\.1:80\\)", true},
      {"refused, an https URL naming no port", "https://127.0.0.1/", ".+ \\(127\\.0\\.0\\.1:443\\)", true},
  };
  for (const DetailCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.ownNetwork) {
      const std::string detail = DetailInOwnNetwork(c.url);
      if (detail == "skip") {
        std::printf("[ SKIPPED  ] %s: no network namespace can be made here\n", c.name);
        continue;
      }
      EXPECT_TRUE(std::regex_match(detail, std::regex(c.pattern))) << detail;
      continue;
    }
    const PostOutcome outcome = PostTo(c.url, "{}");
    if (c.pattern == "-") {
      EXPECT_TRUE(outcome.detailUntouched);
    } else {
      EXPECT_TRUE(std::regex_match(outcome.detail, std::regex(c.pattern))) << outcome.detail;
    }
  }
}

TEST_F(TransportTest, AbandonsASilentServerAfterThirtySeconds) {
  LoopbackListener silent;
  const auto start = std::chrono::steady_clock::now();
  const PostOutcome outcome = PostTo("http://127.0.0.1:" + std::to_string(silent.port()) + "/", "{}");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(outcome.result, CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(outcome.message, std::string("连接超时。"));
  EXPECT_TRUE(outcome.holdsNoAnswer);
  EXPECT_GE(seconds, 29.0);
  EXPECT_LT(seconds, 60.0);
}

TEST_F(TransportTest, ReportsAMalformedUrlWithLibcurlsText) {
  const PostOutcome outcome = PostTo("nosuchscheme://127.0.0.1/", "{}");
  EXPECT_EQ(outcome.result, CURLE_UNSUPPORTED_PROTOCOL);
  EXPECT_EQ(outcome.message, curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL));
  EXPECT_TRUE(outcome.holdsNoAnswer);
}

class TransportTlsTest : public TransportTest {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempFolder();
    ASSERT_TRUE(MakeSelfSignedCertificate(folder_->path(), "server", server_));
    // The bundle test needs both files of one size, and an ECDSA signature's length varies by a byte or two:
    // the other authority is made again until its file is as long as the server's (a few tries at most).
    for (int attempt = 0; attempt < 64; ++attempt) {
      ASSERT_TRUE(MakeSelfSignedCertificate(folder_->path(), "unrelated", unrelated_));
      if (ReadFileBytes(unrelated_.certFile).size() == ReadFileBytes(server_.certFile).size()) break;
    }
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static TempFolder* folder_;
  static TlsCertificate server_, unrelated_;
};
TempFolder* TransportTlsTest::folder_ = nullptr;
TlsCertificate TransportTlsTest::server_, TransportTlsTest::unrelated_;

struct BundleCase {
  const char* name;
  std::string bundle;  // "-": not set
  int result;
};

TEST_F(TransportTlsTest, VerifiesTheServerAgainstTheConfiguredAuthorities) {
  const std::vector<BundleCase> cases = {
      {"default store", "-", CURLE_PEER_FAILED_VERIFICATION},
      {"empty setting", "", CURLE_PEER_FAILED_VERIFICATION},
      {"unrelated authority", unrelated_.certFile, CURLE_PEER_FAILED_VERIFICATION},
      {"the server's own certificate", server_.certFile, 0},
  };
  TestServer server(std::make_unique<httplib::SSLServer>(server_.certFile.c_str(), server_.keyFile.c_str()));
  server.Answer("/tls", {200, "secure"});
  const std::string url = "https://localhost:" + std::to_string(server.port()) + "/tls";
  for (const BundleCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedSetting bundle("LUMORA_CA_BUNDLE", c.bundle == "-" ? nullptr : c.bundle.c_str());
    const PostOutcome outcome = PostTo(url, "{}");
    EXPECT_EQ(outcome.result, c.result);
    if (c.result == 0) {
      EXPECT_EQ(outcome.answer, "secure");
      EXPECT_TRUE(outcome.messageUntouched);
    } else {
      EXPECT_EQ(outcome.message, std::string("客户端验证服务端证书失败。"));
      EXPECT_TRUE(outcome.holdsNoAnswer);
      // The log's detail names the certificate's fault and the endpoint.
      EXPECT_EQ(outcome.detail, "SSL certificate problem: self-signed certificate (localhost:" +
                                    std::to_string(server.port()) + ")");
    }
  }
}

// How the bundle file is changed before a step: written in place (same file, its time stamp set to `age`
// seconds ago), or a new file renamed over it.
enum class BundleChange { kInPlace, kRenamedOver };

struct BundleStep {
  const char* name;
  const TlsCertificate* content;  // what the bundle holds; nullptr: the file is removed
  BundleChange change;
  int ageSeconds;  // how old the file's time stamps look; a large age lets the parsed store be kept
  int result;
};

// Writes `bytes` to `path` as the step says, with modification and access times `ageSeconds` ago.
void ChangeBundle(const std::string& path, const std::string& bytes, BundleChange change, int ageSeconds) {
  const std::string written = change == BundleChange::kInPlace ? path : path + ".new";
  WriteFileBytes(written, bytes);
  timespec times[2] = {};
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= ageSeconds;
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, written.c_str(), times, 0), 0);
  if (change == BundleChange::kRenamedOver) ASSERT_EQ(std::rename(written.c_str(), path.c_str()), 0);
}

// The authorities are parsed once and kept, so every way of changing the bundle file between two calls must
// reach the next call: both certificates are the same size, so a rewrite in place differs only in its time
// stamps, and a file renamed over the bundle may even carry the old one's.
TEST_F(TransportTlsTest, ABundleChangedBetweenCallsTakesEffectInTheNextCall) {
  const std::vector<BundleStep> steps = {
      {"the server's own certificate", &server_, BundleChange::kInPlace, 100, 0},
      {"the same file again, kept", &server_, BundleChange::kInPlace, 100, 0},
      {"rewritten in place with another authority", &unrelated_, BundleChange::kInPlace, 90, CURLE_PEER_FAILED_VERIFICATION},
      {"rewritten in place back", &server_, BundleChange::kInPlace, 80, 0},
      {"another authority renamed over it, same time stamps", &unrelated_, BundleChange::kRenamedOver, 80, CURLE_PEER_FAILED_VERIFICATION},
      {"the server's certificate renamed over it", &server_, BundleChange::kRenamedOver, 80, 0},
      {"rewritten just now with another authority", &unrelated_, BundleChange::kInPlace, 0, CURLE_PEER_FAILED_VERIFICATION},
      {"rewritten just now back", &server_, BundleChange::kInPlace, 0, 0},
      {"removed", nullptr, BundleChange::kInPlace, 0, CURLE_SSL_CACERT_BADFILE},
      {"written again", &server_, BundleChange::kInPlace, 0, 0},
  };
  ASSERT_EQ(ReadFileBytes(server_.certFile).size(), ReadFileBytes(unrelated_.certFile).size());
  TestServer server(std::make_unique<httplib::SSLServer>(server_.certFile.c_str(), server_.keyFile.c_str()));
  server.Answer("/tls", {200, "secure"});
  const std::string url = "https://localhost:" + std::to_string(server.port()) + "/tls";
  const std::string bundlePath = folder_->path() + "bundle.pem";
  ScopedSetting bundle("LUMORA_CA_BUNDLE", bundlePath.c_str());
  for (const BundleStep& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.content) {
      ChangeBundle(bundlePath, ReadFileBytes(step.content->certFile), step.change, step.ageSeconds);
    } else {
      std::remove(bundlePath.c_str());
    }
    const PostOutcome outcome = PostTo(url, "{}");
    EXPECT_EQ(outcome.result, step.result);
    EXPECT_EQ(outcome.answer, step.result == 0 ? "secure" : "");
  }
  std::remove(bundlePath.c_str());
}

struct TrustCase {
  const char* name;
  std::string bundle;  // "-": not set
  std::string host;
  int result;
  std::string detail = "";  // the failure's detail, before " (host:port)", when it names the file's fault
};

// Switching the setting between calls, in both directions, and the host name check with a trusted bundle; files
// that cannot be a bundle, each refused with its reason.
TEST_F(TransportTlsTest, EachCallTrustsWhatTheSettingNamesThenAndChecksTheHostName) {
  const std::string fifo = folder_->path() + "bundle.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string large = folder_->path() + "large.pem";
  WriteFileBytes(large, std::string(kMostCaFileBytes, '\n') + ReadFileBytes(server_.certFile));
  const std::string largeButWithin = folder_->path() + "within.pem";
  const std::string certificate = ReadFileBytes(server_.certFile);
  WriteFileBytes(largeButWithin, std::string(kMostCaFileBytes - certificate.size(), '\n') + certificate);
  const std::vector<TrustCase> cases = {
      {"the server's certificate", server_.certFile, "localhost", 0},
      {"the system's store", "-", "localhost", CURLE_PEER_FAILED_VERIFICATION},
      {"the server's certificate again", server_.certFile, "localhost", 0},
      {"another authority", unrelated_.certFile, "localhost", CURLE_PEER_FAILED_VERIFICATION},
      {"the server's certificate, another host name", server_.certFile, "127.0.0.1", CURLE_PEER_FAILED_VERIFICATION},
      {"a bundle that does not exist", folder_->path() + "missing.pem", "localhost", CURLE_SSL_CACERT_BADFILE},
      {"a file that holds no certificate", server_.keyFile, "localhost", CURLE_SSL_CACERT_BADFILE,
       "CA file " + server_.keyFile + " holds no PEM certificate"},
      {"the server's certificate once more", server_.certFile, "localhost", 0},
      // Neither waited on nor read without end: a FIFO without a writer, a device, a folder.
      {"a FIFO", fifo, "localhost", CURLE_SSL_CACERT_BADFILE, "CA file " + fifo + " is not a regular file"},
      {"a device", "/dev/zero", "localhost", CURLE_SSL_CACERT_BADFILE, "CA file /dev/zero is not a regular file"},
      {"a folder", folder_->path(), "localhost", CURLE_SSL_CACERT_BADFILE,
       "CA file " + folder_->path() + " is not a regular file"},
      {"a file beyond the limit", large, "localhost", CURLE_SSL_CACERT_BADFILE,
       "CA file " + large + " is larger than 16777216 bytes"},
      {"the server's certificate at the end of a large file", largeButWithin, "localhost", 0},
      {"the server's certificate after them", server_.certFile, "localhost", 0},
  };
  TestServer server(std::make_unique<httplib::SSLServer>(server_.certFile.c_str(), server_.keyFile.c_str()));
  server.Answer("/tls", {200, "secure"});
  for (const TrustCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedSetting bundle("LUMORA_CA_BUNDLE", c.bundle == "-" ? nullptr : c.bundle.c_str());
    const PostOutcome outcome = PostTo("https://" + c.host + ":" + std::to_string(server.port()) + "/tls", "{}");
    EXPECT_EQ(outcome.result, c.result);
    if (c.result == 0) {
      EXPECT_EQ(outcome.answer, "secure");
    } else {
      EXPECT_EQ(outcome.message, CurlErrorText(c.result));
      EXPECT_TRUE(outcome.holdsNoAnswer);
      if (!c.detail.empty()) EXPECT_EQ(outcome.detail, c.detail + " (localhost:" + std::to_string(server.port()) + ")");
    }
  }
  for (const std::string& made : {fifo, large, largeButWithin}) std::remove(made.c_str());
}

// ---- texts ----------------------------------------------------------------------------

TEST(CurlErrorText, GivesTheTableTextsAndLibcurlsOwnOtherwise) {
  ScopedSetting codePage("LUMORA_CODEPAGE", "UTF-8");
  const std::map<int, std::string> table = {
      {0, "通讯成功"},
      {7, "服务器连接失败。"},
      {28, "连接超时。"},
      {58, "服务端验证客户端证书失败。"},
      {60, "客户端验证服务端证书失败。"},
      {kAnswerTooLarge, "网关应答报文过长(超过10485759字节)"},
  };
  for (const auto& entry : table) EXPECT_EQ(CurlErrorText(entry.first), entry.second) << entry.first;
  for (int code : {2, 6, 23, 35}) {
    EXPECT_EQ(CurlErrorText(code), curl_easy_strerror(static_cast<CURLcode>(code))) << code;
  }
}

TEST(CurlErrorText, GivesTheTextsInTheAnsiCodePage) {
  ScopedSetting codePage("LUMORA_CODEPAGE", "GBK");
  EXPECT_EQ(CurlErrorText(7), ToGbk("服务器连接失败。"));
  EXPECT_EQ(CurlErrorText(kAnswerTooLarge), ToGbk("网关应答报文过长(超过10485759字节)"));
}

}  // namespace
