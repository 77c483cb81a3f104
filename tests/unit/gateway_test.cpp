// gateway_test.cpp: the gateway simulator as a child process: sealed answers, faults, the files it serves, idle
// connections, options.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <json/json.h>

#include "crypto/payload.h"
#include "tests/fixtures/tls_certificate.h"
#include "tests/support/demo_seal.h"
#include "tests/support/simulator_process.h"
#include "tests/support/test_support.h"
#include "transport/http_post.h"

namespace {

// Runs the gateway simulator as a child process and checks what it answers, logs, records and
// refuses. A test first puts its files and settings in place, then starts a SimulatorProcess on a
// free port and takes the URL from WaitForUrl; tests of bad options wait for the exit status
// instead. EnvelopeFor seals request data into an envelope, PostThroughTransport sends it by the
// module's own HTTP code, and Open unseals the answer. Where status, headers or raw bytes matter,
// an httplib client posts instead. GatewayTest holds the settings and the folder that the tests
// share.
std::string EnvelopeFor(const std::string& data) {
  return "{\"encData\":\"" + Seal(data) + "\",\"encType\":\"SM4\",\"signData\":\"\",\"signType\":\"PLAIN\","
         "\"transType\":\"qzt.cfc.local.code.query\",\"version\":\"1.0.0\"}";
}

// Text that does not parse becomes the string value "not json", which ExpectBody compares against.
// JsonCpp lets members be read from an object or null, so a caller that goes on to read a member
// of that string fails loudly instead of seeing a default.
Json::Value ParseJson(const std::string& text) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(text.data(), text.data() + text.size(), &root, nullptr)) return Json::Value("not json");
  return root;
}

// Posts through the module's transport; the answer text, or "" with a failure recorded.
std::string PostThroughTransport(const std::string& url, const std::string& envelope) {
  // The zero fill makes both buffers valid empty strings before the call. The answer is returned
  // as a C string and so ends at its first NUL; a body with a NUL inside has to be fetched with
  // httplib.
  std::vector<char> message(kMessageSize, '\0'), answer(kTextBlockSize, '\0');
  EXPECT_EQ(PostToUrl(url.c_str(), message.data(), envelope.c_str(), answer.data()), 0) << message.data();
  return answer.data();
}

// Echo tests compare this text byte for byte, so spacing and member order count. Its ecQrCode is
// also the one expected back in the demo voucher.
constexpr const char* kRequestData = "{\"QrMode\":null,\"ecQrCode\":\"0123456789ABCDEF0123456789AB\","
                                     "\"termIp\":\"127.0.0.1\",\"operator\":\"李四\"}";

class GatewayTest : public ::testing::Test {
 protected:
  // Members are built before the test body and destroyed after it. The settings are thus in place
  // when a test starts its simulator, and the folder outlives a simulator that is local to the
  // body.
  ScopedSetting codePage_{"LUMORA_CODEPAGE", "UTF-8"};
  ScopedSetting caBundle_{"LUMORA_CA_BUNDLE", nullptr};
  ScopedSetting appId_{"LUMORA_APP_ID", nullptr};
  ScopedSetting appKey_{"LUMORA_APP_KEY", nullptr};
  TempFolder folder_;
};

TEST_F(GatewayTest, AnswersWithTheDemoVoucherSealedUnderTheDemoDataKey) {
  // Port 0 lets the system pick a free port, so the address is known only from the URL that the
  // simulator reports.
  SimulatorProcess gateway(folder_, {"--port", "0", "--record", folder_.path() + "record.txt"});
  const std::string url = gateway.WaitForUrl();
  ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;

  const std::string envelope = EnvelopeFor(kRequestData);
  const Json::Value answer = ParseJson(PostThroughTransport(url + "/", envelope));
  EXPECT_EQ(answer["code"], 0);
  EXPECT_EQ(answer["message"], "成功");
  EXPECT_EQ(answer["encType"], "SM4");
  EXPECT_EQ(answer["signType"], "PLAIN");
  EXPECT_EQ(answer["signData"], "");
  EXPECT_EQ(answer["success"], true);
  // The time itself changes from run to run, so its length is all that is checked.
  EXPECT_EQ(answer["timestamp"].asString().size(), 17u);
  EXPECT_TRUE(answer["extra"].isObject());
  const Json::Value voucher = ParseJson(Open(answer["encData"].asString()));
  EXPECT_EQ(voucher["ecQrCode"], "0123456789ABCDEF0123456789AB");
  EXPECT_EQ(voucher["patientName"], "张三");

  const Json::Value echo = ParseJson(PostThroughTransport(url + "/echo", envelope));
  EXPECT_EQ(Open(echo["encData"].asString()), kRequestData);

  // Both posts sent the same envelope, one to "/" and one to "/echo". The record therefore holds
  // it twice, still sealed, each time followed by a line break.
  EXPECT_EQ(ReadFileBytes(folder_.path() + "record.txt"), envelope + "\n" + envelope + "\n");
  // The simulator shows what it opened.
  EXPECT_NE(gateway.Output().find(kRequestData), std::string::npos);
}

// How a fault's body is checked.
enum class BodyCheck { kExact, kNotJson, kSuccess, kNoSuchFile };

// An empty location is checked too: httplib gives "" for a header that is not there, so every row
// but the redirect asserts that no Location was sent.
struct FaultCase {
  const char* path;
  int status;
  BodyCheck check;
  std::string body = "";      // for kExact
  std::string location = "";  // the redirect's target, when one is expected
};

// Looks at the body alone; the HTTP status is compared by the caller. That lets /status500 pair
// status 500 with a body whose code is 0.
void ExpectBody(const FaultCase& c, const std::string& body) {
  switch (c.check) {
    case BodyCheck::kExact: EXPECT_EQ(body, c.body); break;
    case BodyCheck::kNotJson: EXPECT_EQ(ParseJson(body), Json::Value("not json")); break;
    case BodyCheck::kSuccess: EXPECT_EQ(ParseJson(body)["code"], 0); break;
    case BodyCheck::kNoSuchFile: EXPECT_EQ(ParseJson(body)["code"], 1004); break;
  }
}

TEST_F(GatewayTest, AnswersTheFaultThePathNames) {
  const std::string answers = folder_.path() + "answers";
  // The folder has to exist before the start, because the simulator exits with status 2 when an
  // --answers folder is missing.
  mkdir(answers.c_str(), 0700);
  // The length is given because the text holds a NUL: 10 bytes of JSON, the NUL and 4 bytes of
  // "tail" make 15. Built from the literal alone, the string would stop after 10 bytes and the
  // test would no longer show that files are served whole.
  const std::string crafted("{\"code\":0}\0tail", 15);
  WriteFileBytes(answers + "/crafted.json", crafted);
  // Lies one level above the served folder, just where /file/..%2Fsecret would lead if the decoded
  // slash were followed.
  WriteFileBytes(folder_.path() + "secret", "not to be served");
  SimulatorProcess gateway(folder_, {"--port", "0", "--quiet", "--answers", answers});
  const std::string url = gateway.WaitForUrl();
  ASSERT_FALSE(url.empty());

  // The second row carries its message percent-encoded in UTF-8: %E5%B7%B2 is the first of its
  // three characters. Code and message in the query replace those of the plain /refuse row.
  const std::vector<FaultCase> cases = {
      {"/refuse", 200, BodyCheck::kExact, "{\"code\":1001,\"message\":\"凭证已失效\"}"},
      {"/refuse?code=-7&message=%E5%B7%B2%E5%81%9C%E7%94%A8", 200, BodyCheck::kExact,
       "{\"code\":-7,\"message\":\"已停用\"}"},
      {"/nonjson", 200, BodyCheck::kNotJson},
      {"/status500", 500, BodyCheck::kSuccess},
      {"/unknown/path", 200, BodyCheck::kSuccess},
      {"/redirect", 302, BodyCheck::kExact, "", "/"},
      {"/empty", 200, BodyCheck::kExact, ""},
      {"/file/crafted.json", 200, BodyCheck::kExact, crafted},
      {"/file/..%2Fsecret", 404, BodyCheck::kNoSuchFile},
      {"/file/missing", 404, BodyCheck::kNoSuchFile},
  };
  // httplib does not follow redirects unless told to, so the 302 and its Location can be seen
  // here, and its body is a std::string that keeps the NUL of crafted.json.
  httplib::Client client(url);
  client.set_connection_timeout(5);
  client.set_read_timeout(5);
  const std::string envelope = EnvelopeFor(kRequestData);
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.path);
    const httplib::Result result = client.Post(c.path, envelope, "application/json; charset=UTF-8");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(result->get_header_value("Location"), c.location);
    ExpectBody(c, result->body);
  }

  // /gzip arrives gzip-encoded; the transport decodes it into the ordinary success answer.
  client.set_decompress(false);
  // With decompression off, the body stays as it came over the wire, and its first two bytes can
  // be compared with the gzip signature 1f 8b.
  const httplib::Result gzipped = client.Post("/gzip", {{"Accept-Encoding", "gzip"}}, envelope, "application/json");
  ASSERT_TRUE(gzipped);
  EXPECT_EQ(gzipped->get_header_value("Content-Encoding"), "gzip");
  EXPECT_EQ(gzipped->body.substr(0, 2), "\x1f\x8b");
  const Json::Value decoded = ParseJson(PostThroughTransport(url + "/gzip", envelope));
  EXPECT_EQ(ParseJson(Open(decoded["encData"].asString()))["patientName"], "张三");

  // /hang sends nothing back.
  httplib::Client impatient(url);
  // Keeps the wait short: the post is expected to end without a result after one second of
  // silence.
  impatient.set_read_timeout(1);
  EXPECT_FALSE(impatient.Post("/hang", envelope, "application/json"));
}

// An envelope sealed under another application's data key.
std::string EnvelopeUnderOtherKey(const std::string& data) {
  // Sealing writes two hexadecimal digits per byte, adds at most 16 pad bytes and needs a
  // terminator. For 16 bytes of data that is 32 padded bytes, 64 digits and the NUL, exactly the
  // 65 computed here; a smaller buffer would not hold such data.
  std::vector<char> sealed(2 * (data.size() + 16) + 1, '\0');
  SealPayload("0F1E2D3C4B5A69788796A5B4C3D2E1F0", data.c_str(), static_cast<int>(data.size()), sealed.data(),
              sealed.size());
  return "{\"encData\":\"" + std::string(sealed.data()) + "\",\"encType\":\"SM4\"}";
}

TEST_F(GatewayTest, RefusesAnEnvelopeItCannotOpenAndSaysWhy) {
  SimulatorProcess gateway(folder_, {"--port", "0"});
  const std::string url = gateway.WaitForUrl();
  ASSERT_FALSE(url.empty());
  // The rows go from the outermost check inwards. Seal("{}") is one block of 32 digits, so its
  // first 30 are good hexadecimal and fail on length alone. The two rows with another key look for
  // different words, because the refusal should point the user to both settings from which a
  // mismatch can come.
  const struct {
    const char* name;
    std::string envelope;
    int code;
    const char* messagePart;  // UTF-8
  } cases[] = {
      {"not an envelope", "not an envelope", 1002, "encData"},
      {"encData not hexadecimal", "{\"encData\":\"not sealed\"}", 1005, "十六进制"},
      {"encData not whole blocks", "{\"encData\":\"" + Seal("{}").substr(0, 30) + "\"}", 1005, "32的倍数"},
      {"encData empty", "{\"encData\":\"\"}", 1005, "32的倍数"},
      {"sealed under another key", EnvelopeUnderOtherKey(kRequestData), 1006, "LUMORA_APP_KEY"},
      {"sealed under another key, short data", EnvelopeUnderOtherKey("{}"), 1006, "LUMORA_APP_ID"},
  };
  for (const auto& c : cases) {
    // A refusal is still an answer: the transport has to report success, and the reason stands in
    // the body.
    const Json::Value answer = ParseJson(PostThroughTransport(url + "/echo", c.envelope));
    EXPECT_EQ(answer["code"], c.code) << c.name;
    EXPECT_NE(answer["message"].asString().find(c.messagePart), std::string::npos) << c.name << ": " << answer;
    // Reading a missing member of a const value gives null, so this holds when the refusal has no
    // encData at all.
    EXPECT_FALSE(answer["encData"].isString()) << c.name;
  }
  // Lower-case hexadecimal digits open as well as upper-case ones.
  std::string lower = Seal(kRequestData);
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const Json::Value echoed = ParseJson(PostThroughTransport(url + "/echo", "{\"encData\":\"" + lower + "\"}"));
  EXPECT_EQ(echoed["code"], 0);
  EXPECT_EQ(Open(echoed["encData"].asString()), kRequestData);
  // The log line is there to find because this simulator runs without --quiet.
  EXPECT_NE(gateway.Output().find("(encData does not open under the data key)"), std::string::npos);
}

TEST_F(GatewayTest, SealsTheJsonFilesOfItsDataFolderAndLogsEachAnswerWithItsTime) {
  const std::string data = folder_.path() + "data";
  mkdir(data.c_str(), 0700);
  const std::string voucher = "{\"patientName\":\"王五\",\"voucherStatus\":\"有效\",\"items\":[1,2,3]}";
  WriteFileBytes(data + "/voucher.json", voucher);
  // Cut off after the colon, so the file exists and can be read but is not JSON: 1007, as opposed
  // to 1004 for a file that is not found.
  WriteFileBytes(data + "/broken.json", "{\"patientName\":");
  // Valid JSON on purpose. If a path did get out of the data folder, the answer would be a success
  // with code 0 and not some other refusal.
  WriteFileBytes(folder_.path() + "outside.json", "{\"secret\":1}");
  SimulatorProcess gateway(folder_, {"--port", "0", "--data-dir", data});
  const std::string url = gateway.WaitForUrl();
  ASSERT_FALSE(url.empty());

  const Json::Value answer = ParseJson(PostThroughTransport(url + "/data/voucher.json", EnvelopeFor(kRequestData)));
  EXPECT_EQ(answer["code"], 0);
  // Compared as bytes: the file is sealed as it stands. Parsing and rewriting it with JsonCpp
  // would sort the names and put items first.
  EXPECT_EQ(Open(answer["encData"].asString()), voucher);
  // The way out of the folder is tried with plain dots, with encoded dots and slash, and through a
  // subfolder that does not exist. An empty name after /data/ counts as not found.
  const struct {
    const char* path;
    int code;
  } refused[] = {
      {"/data/broken.json", 1007},      // not JSON
      {"/data/missing.json", 1004},     // no such file
      {"/data/../outside.json", 1004},  // outside the folder
      {"/data/%2E%2E%2Foutside.json", 1004},
      {"/data/sub/..%2F..%2Foutside.json", 1004},
      {"/data/", 1004},
  };
  for (const auto& r : refused) {
    httplib::Client client(url);
    const httplib::Result result = client.Post(r.path, EnvelopeFor(kRequestData), "application/json");
    ASSERT_TRUE(result) << r.path;
    EXPECT_EQ(ParseJson(result->body)["code"], r.code) << r.path << ": " << result->body;
  }
  // The data file still needs an envelope that opens.
  EXPECT_EQ(ParseJson(PostThroughTransport(url + "/data/voucher.json", EnvelopeUnderOtherKey("{}")))["code"], 1006);

  // Read after the last answer, so the lines of all requests above can be in it.
  const std::string output = gateway.Output();
  // Matches the shape of the time and not its value, for example [09:15:02.137], with three digits
  // of milliseconds.
  EXPECT_TRUE(std::regex_search(output, std::regex("\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] POST /data/voucher.json\n")))
      << output;
  EXPECT_TRUE(std::regex_search(output, std::regex("\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] answer: HTTP 200 \\{\"code\":0,")))
      << output;
  EXPECT_TRUE(std::regex_search(output, std::regex("answer: HTTP 404 \\{\"code\":1004,"))) << output;
}

// What a request for one entry of a served folder gets.
struct EntryCase {
  const char* path;
  int status;
  int code;  // the refusal's code; 0 for a success
};

TEST_F(GatewayTest, ServesOnlyTheRegularFilesOfItsFolders) {
  const std::string answers = folder_.path() + "answers/", data = folder_.path() + "data/";
  mkdir(answers.c_str(), 0700);
  mkdir(data.c_str(), 0700);
  // The word "secret" appears in no served file, so finding it in any answer below means that this
  // file leaked.
  WriteFileBytes(folder_.path() + "secret.json", "{\"secret\":1}");
  WriteFileBytes(answers + "plain.json", "{\"code\":0}");
  WriteFileBytes(data + "plain.json", "{\"a\":1}");
  // Both folders get the same entries, since /file/ and /data/ have to keep the same rule.
  for (const std::string& served : {answers, data}) {
    // A relative link target is resolved from the folder that holds the link, so this one reaches
    // secret.json a level up.
    ASSERT_EQ(symlink("../secret.json", (served + "outside-link").c_str()), 0);
    // Leads to a file that may be served, yet 403 is expected: a link is refused for being a link,
    // wherever it points.
    ASSERT_EQ(symlink("plain.json", (served + "inside-link").c_str()), 0);
    ASSERT_EQ(mkfifo((served + "pipe").c_str(), 0600), 0);  // opening it to read would wait for a writer
    mkdir((served + "folder").c_str(), 0700);
  }
  // A device, where this user may make one (/dev/null's numbers).
  const bool device = mknod((answers + "device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  SimulatorProcess gateway(folder_, {"--port", "0", "--quiet", "--answers", answers, "--data-dir", data});
  const std::string url = gateway.WaitForUrl();
  ASSERT_FALSE(url.empty());

  // An entry that exists but is not a regular file gets 403 and 1008, and a name that does not
  // exist gets 404 and 1004. A plain file shows code 0 both ways: /file/ returns the stored
  // {"code":0} itself, /data/ an answer around the sealed file.
  std::vector<EntryCase> cases = {
      {"/file/plain.json", 200, 0},         {"/data/plain.json", 200, 0},
      {"/file/outside-link", 403, 1008},    {"/data/outside-link", 403, 1008},
      {"/file/inside-link", 403, 1008},     {"/data/inside-link", 403, 1008},
      {"/file/pipe", 403, 1008},            {"/data/pipe", 403, 1008},
      {"/file/folder", 403, 1008},          {"/data/folder", 403, 1008},
      {"/file/missing", 404, 1004},
  };
  // Making a device needs privileges that an ordinary user lacks; without them this row is left
  // out and the test still runs.
  if (device) cases.push_back({"/file/device", 403, 1008});
  // More FIFO requests than the simulator has threads: none may keep a thread.
  for (int i = 0; i < 40; ++i) cases.push_back({"/file/pipe", 403, 1008});
  // Comes after all the FIFO requests, to show that the simulator still serves files then.
  cases.push_back({"/file/plain.json", 200, 0});
  httplib::Client client(url);
  client.set_connection_timeout(5);
  client.set_read_timeout(5);  // a request that waits on the FIFO fails here, not by hanging the test
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.path);
    const httplib::Result result = client.Post(c.path, EnvelopeFor(kRequestData), "application/json");
    ASSERT_TRUE(result) << "no answer within 5 s";
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(ParseJson(result->body)["code"], c.code) << result->body;
    EXPECT_EQ(result->body.find("secret"), std::string::npos) << result->body;
  }
}

TEST_F(GatewayTest, AnswersWhileThreeHundredConnectionsStayIdle) {
  SimulatorProcess gateway(folder_, {"--port", "0", "--quiet"});
  const std::string url = gateway.WaitForUrl();
  ASSERT_FALSE(url.empty());
  // The URL ends with the port, so the digits after its last colon are the number.
  const int port = std::stoi(url.substr(url.rfind(':') + 1));
  std::vector<int> idle;
  for (int i = 0; i < 300; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Stops at the first connection that fails, since the test means nothing with fewer than 300
    // open.
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << i;
    idle.push_back(fd);
  }
  httplib::Client client(url);
  client.set_read_timeout(10);  // the idle connections each hold a thread for up to 5 s
  const httplib::Result result = client.Post("/echo", EnvelopeFor("{}"), "application/json");
  // Closed before the assertion, which returns from the test when it fails and would otherwise
  // leave 300 descriptors open for the tests that follow.
  for (const int fd : idle) close(fd);
  ASSERT_TRUE(result) << "no answer within 10 s beside 300 idle connections";
  EXPECT_EQ(Open(ParseJson(result->body)["encData"].asString()), "{}");
}

// A connection to 127.0.0.1:port; -1 when it failed.
int ConnectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  close(fd);
  return -1;
}

int PortOf(const std::string& url) { return std::stoi(url.substr(url.rfind(':') + 1)); }

// The highest resident memory of process `pid` so far (VmHWM, kB); -1 when unknown.
long PeakMemoryOf(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "VmHWM:") == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// More connections than the simulator has threads, each sending its request's header one byte every 3 s, as
// a slow or hostile client does: each is given up at its request's deadline, and another client is answered.
TEST_F(GatewayTest, AnswersWhileMoreConnectionsThanItsThreadsTrickleTheirHeaders) {
  // This process holds the 1,050 connections, the simulator two descriptors for each: the soft limit (often
  // 1024) is raised to the hard one, which the simulator inherits and raises to as well.
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max < 2200) GTEST_SKIP() << "the descriptor limit " << limit.rlim_max << " is below 2,200";
  limit.rlim_cur = limit.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  SimulatorProcess gateway(folder_, {"--port", "0", "--quiet"});
  const std::string url = gateway.WaitForUrl();
  ASSERT_FALSE(url.empty());
  const std::string header = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
  std::vector<int> slow;
  for (int i = 0; i < 1050; ++i) {
    const int fd = ConnectTo(PortOf(url));
    ASSERT_GE(fd, 0) << i;
    ASSERT_EQ(send(fd, header.data(), 1, MSG_NOSIGNAL), 1) << i;
    slow.push_back(fd);
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    // A byte of the header to each connection every 3 s, for at most 40 s.
    for (int round = 0; round < 40 * 10 && !done; ++round) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (round % 30 != 29) continue;
      for (const int fd : slow) send(fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
  });
  httplib::Client client(url);
  client.set_read_timeout(30);  // a deadline is 10 s, the slow connections here take two at most
  client.set_connection_timeout(30);
  const httplib::Result result = client.Post("/echo", EnvelopeFor("{}"), "application/json");
  done = true;
  trickle.join();
  int cut = 0;
  for (const int fd : slow) {
    char byte = 0;
    const ssize_t got = recv(fd, &byte, 1, MSG_DONTWAIT);
    cut += got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    close(fd);
  }
  ASSERT_TRUE(result) << "no answer within 30 s beside 1,050 connections that trickle their headers";
  EXPECT_EQ(Open(ParseJson(result->body)["encData"].asString()), "{}");
  EXPECT_GT(cut, 0) << "no trickling connection was given up";
}

// A body of 1 GiB, announced by its length or sent in chunks, is refused with 413: at most a few tens of MiB
// of it are kept (the rest is not read, or read and dropped), and the simulator goes on answering.
TEST_F(GatewayTest, RefusesABodyBeyondItsLimitWithoutKeepingIt) {
  constexpr std::size_t kGiB = std::size_t{1} << 30;
  struct Case {
    const char* name;
    std::string header;
    bool chunked;
  };
  const Case cases[] = {
      {"length", "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(kGiB) + "\r\n\r\n",
       false},
      {"chunked", "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n", true},
  };
  SimulatorProcess gateway(folder_, {"--port", "0", "--quiet"});
  const std::string url = gateway.WaitForUrl();
  ASSERT_FALSE(url.empty());
  const long before = PeakMemoryOf(gateway.Pid());
  const std::string block(1 << 20, '0');
  const std::string chunk = "100000\r\n" + block + "\r\n";
  for (const Case& c : cases) {
    const int fd = ConnectTo(PortOf(url));
    ASSERT_GE(fd, 0) << c.name;
    ASSERT_EQ(send(fd, c.header.data(), c.header.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.header.size()));
    const std::string& piece = c.chunked ? chunk : block;
    std::size_t sent = 0;
    const auto start = std::chrono::steady_clock::now();
    while (sent < kGiB && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
      const ssize_t n = send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    std::string answer(256, '\0');
    const ssize_t got = recv(fd, &answer[0], answer.size(), 0);
    close(fd);
    // The 413 is written before the connection ends; a reset can overtake it while the client still sends.
    if (got > 0) EXPECT_EQ(answer.compare(0, 12, "HTTP/1.1 413"), 0) << c.name << ": " << answer.substr(0, got);
  }
  const long after = PeakMemoryOf(gateway.Pid());
  ASSERT_GT(before, 0);
  EXPECT_LT(after - before, 200L * 1024) << "peak memory went from " << before << " kB to " << after << " kB";
  httplib::Client client(url);
  const httplib::Result result = client.Post("/echo", EnvelopeFor("{}"), "application/json");
  ASSERT_TRUE(result);
  EXPECT_EQ(Open(ParseJson(result->body)["encData"].asString()), "{}");
}

TEST_F(GatewayTest, SealsAnswersOfAnySize) {
  const std::string data = folder_.path() + "data";
  mkdir(data.c_str(), 0700);
  // 1,048,576 letters and 14 bytes around them make 1,048,590 bytes. Padded to whole blocks that
  // is 1,048,592, or 2,097,184 hexadecimal digits once sealed.
  const std::string large = "{\"padding\":\"" + std::string(1 << 20, 'p') + "\"}";
  WriteFileBytes(data + "/large.json", large);
  SimulatorProcess gateway(folder_, {"--port", "0", "--quiet", "--data-dir", data});
  const std::string url = gateway.WaitForUrl();
  ASSERT_FALSE(url.empty());
  const Json::Value echoed = ParseJson(PostThroughTransport(url + "/echo", EnvelopeFor(large)));
  EXPECT_EQ(echoed["code"], 0) << echoed["message"];
  // A plain comparison in EXPECT_TRUE, because EXPECT_EQ would print both texts of a mebibyte on
  // failure.
  EXPECT_TRUE(Open(echoed["encData"].asString()) == large) << "the 1 MiB request data did not come back";
  // The request is tiny this time, so the size comes from the data file alone.
  const Json::Value served = ParseJson(PostThroughTransport(url + "/data/large.json", EnvelopeFor("{}")));
  EXPECT_EQ(served["code"], 0) << served["message"];
  EXPECT_TRUE(Open(served["encData"].asString()) == large) << "the 1 MiB data file did not come back";
}

TEST_F(GatewayTest, WaitsItsLatencyBeforeEachAnswer) {
  SimulatorProcess gateway(folder_, {"--port", "0", "--quiet", "--latency", "400"});
  const std::string url = gateway.WaitForUrl();
  ASSERT_FALSE(url.empty());
  // Taken after the URL is known, so the simulator's start does not count towards the 400 ms.
  // There is no upper limit, as a busy machine may take longer.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ParseJson(PostThroughTransport(url + "/", EnvelopeFor(kRequestData)))["code"], 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
}

TEST_F(GatewayTest, RefusesMissingFoldersBadLatenciesAndBadPorts) {
  // 65536 is the first number past the largest port. 4294967376 would become the valid port 80 if
  // cut to 32 bits, and "+80" is a form that the C number functions accept, so both need a
  // stricter check than a plain conversion.
  const std::vector<std::vector<std::string>> refused = {
      {"--answers", folder_.path() + "no-such-folder"},
      {"--data-dir", folder_.path() + "no-such-folder"},
      {"--data-dir", LUMORA_GATEWAY_EXE},  // a file, not a folder
      {"--latency", "-1"},
      {"--latency", "soon"},
      {"--port", "65536"},
      {"--port", "99999"},
      {"--port", "4294967376"},  // 2^32 + 80
      {"--port", "+80"},
  };
  for (const auto& options : refused) {
    // The valid port comes first, so a refusal is due to the pair under test. In the port rows the
    // option appears twice, and the later value has to be checked as well.
    std::vector<std::string> all = {"--port", "0"};
    all.insert(all.end(), options.begin(), options.end());
    SimulatorProcess gateway(folder_, all);
    EXPECT_EQ(gateway.WaitForExit(), 2) << options[0] << " " << options[1];
  }
}

TEST_F(GatewayTest, ServesHttpsAndStopsAfterMaxRequests) {
  TlsCertificate certificate;
  ASSERT_TRUE(MakeSelfSignedCertificate(folder_.path(), "gateway", certificate));
  // --https takes two values, the certificate file and then the key file.
  SimulatorProcess gateway(folder_, {"--port", "0", "--quiet", "--max-requests", "1", "--https",
                                   certificate.certFile, certificate.keyFile});
  const std::string url = gateway.WaitForUrl();
  ASSERT_EQ(url.rfind("https://127.0.0.1:", 0), 0u) << url;
  const std::string localUrl = "https://localhost" + url.substr(url.rfind(':'));
  // A self-signed certificate is its own issuer, so its file can serve as the CA bundle. This
  // replaces the fixture's setting until the test ends.
  ScopedSetting bundle("LUMORA_CA_BUNDLE", certificate.certFile.c_str());
  const Json::Value answer = ParseJson(PostThroughTransport(localUrl + "/echo", EnvelopeFor("{}")));
  EXPECT_EQ(Open(answer["encData"].asString()), "{}");
  // The post above was the one request allowed by --max-requests 1, so the process ends by itself
  // with status 0.
  EXPECT_EQ(gateway.WaitForExit(), 0);
}

TEST_F(GatewayTest, TakesCredentialsFromTheEnvironmentAndChecksThem) {
  {
    // Set before the simulator starts, because a child process gets its environment at that
    // moment. The block ends the setting before the next simulator runs.
    ScopedSetting appId("LUMORA_APP_ID", "OTHER000000000000000000000000001");
    SimulatorProcess gateway(folder_, {"--port", "0", "--quiet"});
    const std::string url = gateway.WaitForUrl();
    ASSERT_FALSE(url.empty());
    // Under that identifier the data key differs: the demo-sealed envelope is refused as one that does not open.
    const Json::Value answer = ParseJson(PostThroughTransport(url + "/echo", EnvelopeFor("{\"a\":1}")));
    EXPECT_EQ(answer["code"], 1006);
  }
  // These credentials are refused at the start, with the same exit status as a bad option, and no
  // request is needed to find out.
  SimulatorProcess bad(folder_, {"--port", "0", "--app-key", "00112233445566778899aabbccddeeff"});
  EXPECT_EQ(bad.WaitForExit(), 2);
}

}  // namespace
