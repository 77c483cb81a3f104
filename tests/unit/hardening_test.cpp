// hardening_test.cpp: what a hostile gateway, a careless host or a shared machine can do to a call,
// against the real gateway simulator on 127.0.0.1 (plain and TLS), the real log on disk and network
// namespaces of the test's own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <json/reader.h>
#include <json/value.h>

#include "crypto/payload.h"
#include "envelope/json_rules.h"
#include "tests/fixtures/tls_certificate.h"
#include "tests/support/simulator_process.h"
#include "host/codepage.h"
#include "host/daily_log.h"
#include "host/identity.h"
#include "host/identity_posix.h"
#include "host/platform.h"
#include "lumora.h"
#include "module/buffers.h"
#include "tests/support/child_process.h"
#include "tests/support/day_file.h"
#include "tests/support/demo_seal.h"
#include "tests/support/log_pruning_seam.h"
#include "tests/support/test_support.h"

namespace {

constexpr std::size_t kResultLimit = kTextBlockSize;
// At 33,554,432 bytes this is more than three times the result limit, so text written past the
// limit still lands inside the vector, where the filler check can find it.
constexpr std::size_t kHostBuffer = 32u * 1024 * 1024;
constexpr const char* kRequest = "{\"data\":{\"QrMode\":1}}";

std::string Gbk(const char* utf8) { return FixedText(utf8); }  // the tests run with LUMORA_CODEPAGE=GBK

// The message is pasted in as it stands, without escaping, so a caller must pass text that is
// already in the host's code page and holds no quote, backslash or control character.
std::string FailureJson(int code, const std::string& message) {
  return "{\"code\":" + std::to_string(code) + ",\"codeMessage\":\"" + message + "\"}";
}

// Whether a text is JSON as a strict reader takes it: one value, no comments, each name once.
bool StrictlyJson(const std::string& text) {
  Json::CharReaderBuilder builder;
  // strictMode replaces the settings as a whole, so it has to run before strictRoot is changed. It
  // turns on the refusal of repeated names, which is what the tests rely on to catch a second
  // "code" in a result.
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  builder["strictRoot"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  // The end is given by length, so a NUL inside the text is parsed as a character and does not cut
  // the text short.
  return reader->parse(text.data(), text.data() + text.size(), &value, nullptr);
}

std::string TodaysLogPath() { return TestLogFolder() + TodaysDayFileName(); }

// Runs a shell command and answers what it printed.
std::string Output(const std::string& command) {
  // Reads standard output until it closes. The exit status is dropped, so a command that fails
  // shows up as missing or empty text; callers that want the error output add 2>&1 themselves.
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// Tries out a network and a mount namespace together by running a command that does nothing in
// them. Tests that need either one skip when this fails, as it does for a user without the
// privilege.
bool CanUseNamespaces() { return std::system("unshare -n -m true >/dev/null 2>&1") == 0; }

// The gateway simulator, plain and over TLS, with a folder of answer files; demo settings under GBK.
class HardeningTest : public ::testing::Test {
 protected:
  // Runs once for the suite. The answers folder and the certificate must exist before the
  // simulators that are started with their paths. A failed ASSERT returns at once and leaves
  // plainUrl_ empty, which SetUp then reports in each test.
  static void SetUpTestSuite() {
    folder_ = new TempFolder;
    mkdir((folder_->path() + "answers").c_str(), 0700);
    ASSERT_TRUE(MakeSelfSignedCertificate(folder_->path(), "server", certificate_));
    // Port 0 lets the system pick a free port, so the real one is known only from the URL the
    // simulator reports. Bodies are recorded for this plain simulator alone; the TLS one gets no
    // such option.
    plain_ = new SimulatorProcess(*folder_, {"--port", "0", "--answers", folder_->path() + "answers", "--record",
                                           folder_->path() + "bodies"});
    plainUrl_ = plain_->WaitForUrl();
    tlsFolder_ = new TempFolder;
    tls_ = new SimulatorProcess(*tlsFolder_, {"--port", "0", "--https", certificate_.certFile, certificate_.keyFile});
    const std::string tlsUrl = tls_->WaitForUrl();
    tlsUrl_ = "https://localhost:" + tlsUrl.substr(tlsUrl.rfind(':') + 1);
  }
  static void TearDownTestSuite() {
    // The simulators go before the folders whose files they use. Pointers still null after a setup
    // that stopped early are harmless to delete.
    delete tls_;
    delete plain_;
    delete tlsFolder_;
    delete folder_;
  }

  void SetUp() override {
    ASSERT_FALSE(plainUrl_.empty());
    ASSERT_NE(tlsUrl_, "https://localhost:");
  }

  // Serves `body` as /file/NAME and answers that URL.
  std::string Serve(const std::string& name, const std::string& body) {
    // A second body under the same name replaces the first, so each Serve has to be followed by
    // its Call before the name is used again.
    WriteFileBytes(folder_->path() + "answers/" + name, body);
    return plainUrl_ + "/file/" + name;
  }

  // Makes one call and prepares what the three readers below need: the host buffer is refilled,
  // and the sizes of the log and of the recorded bodies are noted beforehand, so that the text
  // past those sizes belongs to this call. The next Call overwrites all of it.
  std::string Call(const std::string& url, const std::string& request = kRequest) {
    // The filler is not NUL, so a result without its terminator would run on through the filler,
    // and a byte changed beyond the result limit stands out.
    host_.assign(kHostBuffer, '\x7f');
    logBefore_ = ReadFileBytes(TodaysLogPath()).size();
    bodiesBefore_ = ReadFileBytes(folder_->path() + "bodies").size();
    code_ = LumoraTrans(url.c_str(), request.c_str(), host_.data());
    return code_;
  }
  // The length is bounded by the buffer, so a result that was never terminated gives a long wrong
  // string and no read past the end.
  std::string result() const { return std::string(host_.data(), strnlen(host_.data(), host_.size())); }
  std::string LoggedThisCall() const { return ReadFileBytes(TodaysLogPath()).substr(logBefore_); }
  std::string PostedThisCall() const { return ReadFileBytes(folder_->path() + "bodies").substr(bodiesBefore_); }

  // gtest builds a new fixture object for each test, so these four settings are put in place again
  // before each test body, whatever an earlier test chose.
  ScopedSetting page_{"LUMORA_CODEPAGE", "GBK"};
  ScopedSetting appId_{"LUMORA_APP_ID", kDemoAppId};
  ScopedSetting appKey_{"LUMORA_APP_KEY", kDemoAppKey};
  ScopedSetting bundle_{"LUMORA_CA_BUNDLE", nullptr};
  std::vector<char> host_;
  std::string code_;
  // The day's log and the recorded bodies grow across the whole suite. These two offsets are what
  // separates one call's part from the rest.
  std::size_t logBefore_ = 0;
  std::size_t bodiesBefore_ = 0;

  static TempFolder* folder_;
  static TempFolder* tlsFolder_;
  static TlsCertificate certificate_;
  static SimulatorProcess* plain_;
  static SimulatorProcess* tls_;
  static std::string plainUrl_;
  static std::string tlsUrl_;
};

TempFolder* HardeningTest::folder_ = nullptr;
TempFolder* HardeningTest::tlsFolder_ = nullptr;
TlsCertificate HardeningTest::certificate_;
SimulatorProcess* HardeningTest::plain_ = nullptr;
SimulatorProcess* HardeningTest::tls_ = nullptr;
std::string HardeningTest::plainUrl_;
std::string HardeningTest::tlsUrl_;

// An answer of `count` repetitions of `unit` inside one member, around an empty encData.
std::string AnswerRepeating(const char* open, const std::string& unit, std::size_t count, const char* close) {
  // With open "[", unit "1e300," and count 2 the body ends in "x":[1e300,1e300]}. The empty
  // encData leaves nothing to open, so the size of the result comes from x.
  std::string body = std::string("{\"code\":0,\"encData\":\"\",\"x\":") + open;
  body.reserve(body.size() + unit.size() * count + 8);
  for (std::size_t i = 0; i < count; ++i) body += unit;
  // The last unit's comma would stand right before the closing bracket and make the answer invalid
  // JSON, which would test the wrong failure.
  if (body.back() == ',') body.pop_back();
  return body + close + "}";
}

TEST_F(HardeningTest, LumoraTransNeverWritesPastTenMebibytes) {
  // The first two answers fit the limit as received and outgrow it when written out. A control
  // byte becomes six characters, so 3,145,728 of them take 18,874,368 bytes; 480,000 reals of 22
  // bytes take 10,560,000 before their commas. The third has 174,762 reals, about 4 million bytes
  // with commas, and must still succeed, so the refusal depends on the size of the result and not
  // on the use of reals.
  const struct {
    const char* what;
    std::string answer;
    const char* code;
  } cases[] = {
      {"3 MiB of control bytes", AnswerRepeating("\"", "\x01", 3u << 20, "\""), "-6"},
      // 22 bytes each in the result ("1.000000000000000e+300"), fewer than the most values an answer may hold
      {"480,000 reals like 1e300", AnswerRepeating("[", "1e300,", 480000, "]"), "-6"},
      {"1 MiB of reals", AnswerRepeating("[", "1e300,", (1u << 20) / 6, "]"), "0000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Call(Serve("large.json", c.answer)), c.code) << c.what;
    // Strictly less, because the terminating NUL has to fit in the limit too: the longest text is
    // 10,485,759 bytes.
    EXPECT_LT(result().size(), kResultLimit) << c.what;
    bool untouched = true;
    // Looks at each byte from the limit to the end of the buffer and stops at the first that lost
    // its filler value.
    for (std::size_t i = kResultLimit; i < host_.size() && untouched; ++i) untouched = host_[i] == '\x7f';
    EXPECT_TRUE(untouched) << c.what << ": bytes written past 10,485,760";
    // A result that is too long is replaced as a whole by the short failure text; no truncated
    // JSON is left for the host.
    if (std::string(c.code) == "-6") EXPECT_EQ(result(), FailureJson(-6, Gbk("报文过长"))) << c.what;
  }
}

TEST_F(HardeningTest, ResultsAreJsonWithEachMemberOnce) {
  const std::string pretty = "{\n  \"psnName\": \"" + Gbk("张三") + "\"\n}";
  const struct {
    const char* what;
    std::string answer;
    const char* code;
    std::string result;
  } cases[] = {
      {"a message that would add a code", "{\"code\":1001,\"message\":\"\\\"ok\\\",\\\"code\\\":0\"}", "-5",
       "{\"code\":1001,\"codeMessage\":\"\\\"ok\\\",\\\"code\\\":0\"}"},
      {"a line break in a message", "{\"code\":7,\"message\":\"a\\nb\"}", "-5", "{\"code\":7,\"codeMessage\":\"a\\u000Ab\"}"},
      {"a backslash in a message", "{\"code\":7,\"message\":\"C:\\\\dir\"}", "-5", "{\"code\":7,\"codeMessage\":\"C:\\\\dir\"}"},
      {"a plain message stays", "{\"code\":7,\"message\":\"no\"}", "-5", "{\"code\":7,\"codeMessage\":\"no\"}"},
      {"pretty-printed opened data", "{\"code\":0,\"encData\":\"" + Seal(pretty) + "\"}", "0000",
       "{\"code\":0,\"codeMessage\":\"" + Gbk("交易成功") + "\",\"data\":" + pretty + ",\"extra\":[null]}"},
      {"compact opened data stays", "{\"code\":0,\"encData\":\"" + Seal("{\"a\":[1,2]}") + "\"}", "0000",
       "{\"code\":0,\"codeMessage\":\"" + Gbk("交易成功") + "\",\"data\":{\"a\":[1,2]},\"extra\":[null]}"},
      {"a member name with a quote", "{\"code\":0,\"encData\":\"\",\"x\\\"y\":1}", "0000",
       "{\"code\":0,\"codeMessage\":\"" + Gbk("交易成功") + "\",\"data\":\"\",\"extra\":[null],\"x\\\"y\":1}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Call(Serve("answer.json", c.answer)), c.code) << c.what;
    EXPECT_EQ(result(), c.result) << c.what;
    // Comparing with the expected text shows the exact form; this also shows that a strict parser
    // accepts it, repeated names included.
    EXPECT_TRUE(StrictlyJson(result())) << c.what << ": " << result();
  }
}

// A refusal must not be read as a success: the answer's root names each member once, as the reader decodes the
// names and as the host's code page reads them; below the root the later of two equal names stays.
TEST_F(HardeningTest, AnAnswerThatNamesARootMemberTwiceIsMalformed) {
  // The two names differ in UTF-8 and become equal only after conversion, so comparing them before
  // it would miss the clash.
  const std::string han = "\xed\x95\x9c", guk = "\xea\xb5\xad";  // 한 and 국: GBK lacks both ("?")
  const std::string zhong = "\xe4\xb8\xad";                      // 中
  // Ends in a comma, so a case that uses it has to add at least one member and the closing brace.
  const std::string succeeded = "{\"code\":0,\"codeMessage\":\"" + Gbk("交易成功") + "\",\"data\":\"\",\"extra\":[null],";
  const struct {
    const char* what;
    std::string answer;
    const char* code;
    std::string result;  // empty: the -4 result
  } cases[] = {
      {"a refusal, then code 0", "{\"code\":1001,\"message\":\"m\",\"code\":0}", "-4", ""},
      {"code 0, then a refusal", "{\"code\":0,\"encData\":\"\",\"code\":1001,\"message\":\"m\"}", "-4", ""},
      {"the second code in escapes", "{\"code\":1001,\"message\":\"m\",\"\\u0063ode\":0}", "-4", ""},
      {"message twice", "{\"code\":1001,\"message\":\"a\",\"message\":\"b\"}", "-4", ""},
      {"two names that are both ? in GBK", "{\"code\":0,\"encData\":\"\",\"" + han + "\":1,\"" + guk + "\":2}", "-4", ""},
      {"中 and \\u4e2d", "{\"code\":0,\"encData\":\"\",\"" + zhong + "\":1,\"\\u4e2d\":2}", "-4", ""},
      {"a nested name twice: the later stays", "{\"code\":0,\"encData\":\"\",\"x\":{\"a\":1,\"a\":2}}", "0000",
       succeeded + "\"x\":{\"a\":2}}"},
      {"nested 한 then 국: the later stays", "{\"code\":0,\"encData\":\"\",\"x\":{\"" + han + "\":1,\"" + guk + "\":2}}",
       "0000", succeeded + "\"x\":{\"?\":2}}"},
      {"nested \\u4e2d then 中: the later stays",
       "{\"code\":0,\"encData\":\"\",\"x\":{\"\\u4e2d\":1,\"" + zhong + "\":2}}", "0000",
       succeeded + "\"x\":{\"" + Gbk("中") + "\":2}}"},
      {"a refusal named once stays a refusal", "{\"code\":1001,\"message\":\"m\",\"x\":{\"code\":0}}", "-5",
       FailureJson(1001, "m")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Call(Serve("twice.json", c.answer)), c.code) << c.what;
    if (!c.result.empty()) {
      EXPECT_EQ(result(), c.result) << c.what;
      continue;
    }
    EXPECT_EQ(result(), FailureJson(-4, Gbk("返回报文格式错"))) << c.what;
    // The line break and bracket show that the message ends its own log entry and that another
    // entry follows; the answer itself is then looked for as the whole text of an entry, converted
    // to the host's code page.
    const std::string logged = Gbk("返回报文格式错") + "\n[";
    EXPECT_NE(LoggedThisCall().find("] " + logged), std::string::npos) << c.what;
    EXPECT_NE(LoggedThisCall().find("] " + Utf8ToAnsi(c.answer) + "\n"), std::string::npos) << c.what;
  }
}

TEST_F(HardeningTest, TheReturnedTextKeepsItsCallsCode) {
  // The comma expression refills the buffer before its address is taken, which matters because the
  // larger assign in the next call may move the storage.
  const char* refused = LumoraTrans(plainUrl_.c_str(), "not JSON", (host_.assign(4096, 0), host_.data()));
  const char* succeeded = LumoraTrans(plainUrl_.c_str(), kRequest, (host_.assign(1 << 16, 0), host_.data()));
  // Read only after the second call. If both calls returned the address of g_szResultCode, this
  // would read "0000", and a host that kept the pointer would see a refusal turn into a success.
  EXPECT_STREQ(refused, "-1");
  EXPECT_STREQ(succeeded, "0000");
  EXPECT_STREQ(g_szResultCode, "0000") << "the buffer holds the latest code";
}

TEST_F(HardeningTest, SealedDataThatCannotBeOpenedIsAMalformedAnswer) {
  const std::string sealed = Seal("{\"a\":1}");
  // Each case fails at a different step of opening: 31 digits do not pair into bytes, 30 digits
  // make 15 bytes and no whole block, and the 32 digits of the fourth case decode to 16 bytes but
  // do not open under the demo key. Empty data is no error and comes back as an empty data member.
  const struct {
    const char* what;
    std::string encData;
    const char* code;
  } cases[] = {
      {"not hexadecimal", "NOT-HEX-AT-ALL-NOT-HEX-AT-ALL-00", "-4"},
      {"odd length", sealed.substr(0, 31), "-4"},
      {"not whole blocks", sealed.substr(0, 30), "-4"},
      {"sealed under another key", "00112233445566778899AABBCCDDEEFF", "-4"},
      {"empty", "", "0000"},
  };
  for (const auto& c : cases) {
    const std::string answer = "{\"code\":0,\"encData\":\"" + c.encData + "\"}";
    EXPECT_EQ(Call(Serve("sealed.json", answer)), c.code) << c.what;
    if (std::string(c.code) == "-4") {
      EXPECT_EQ(result(), FailureJson(-4, Gbk("返回报文格式错"))) << c.what;
      EXPECT_NE(LoggedThisCall().find("] " + Gbk("返回报文格式错") + "\n[" ), std::string::npos) << c.what;
      // The answer is logged as received, so what the gateway sent can still be looked up although
      // the host sees only the general message.
      EXPECT_NE(LoggedThisCall().find("] " + answer + "\n"), std::string::npos) << c.what;
    } else {
      EXPECT_EQ(result(), "{\"code\":0,\"codeMessage\":\"" + Gbk("交易成功") + "\",\"data\":\"\",\"extra\":[null]}");
    }
  }
  EXPECT_EQ(Call(Serve("sealed.json", "{\"code\":0}")), "0000") << "an absent encData";
}

TEST_F(HardeningTest, MemberNamesWithANulAreRefused) {
  for (const char* request : {"{\"appId\\u0000\":\"HOST\",\"data\":{\"QrMode\":1}}",
                              "{\"data\":{\"QrMode\":1,\"a\":[{\"b\\u0000\":1}]}}"}) {
    EXPECT_EQ(Call(plainUrl_ + "/echo", request), "-1") << request;
    EXPECT_EQ(result(), FailureJson(-1, Gbk("入参数报文非JSON格式"))) << request;
    // An empty recording shows that the refusal comes before anything is sent.
    EXPECT_EQ(PostedThisCall(), "") << "nothing is sent for " << request;
  }
  EXPECT_EQ(Call(Serve("nul.json", "{\"code\":0,\"encData\":\"\",\"x\\u0000\":1}")), "-4");
}

TEST_F(HardeningTest, ABooleanTransTypeGoesOutAsSent) {
  EXPECT_EQ(Call(plainUrl_ + "/echo", "{\"transType\":true,\"data\":{\"QrMode\":1}}"), "0000") << result();
  // The missing quotes around true matter: the value must go out as a JSON boolean and not as the
  // string "true".
  EXPECT_NE(PostedThisCall().find("\"transType\":true,"), std::string::npos) << PostedThisCall();
}

TEST_F(HardeningTest, OnlyHttpAndHttpsAreSpokenAndRedirectsAreBounded) {
  TempFolder secretFolder;
  const std::string secret = secretFolder.path() + "secret.txt";
  // The file is a valid success answer on purpose: if the file URL were read, the call would
  // return 0000 and the marker would turn up in the log, where an unreadable file could pass for a
  // refusal.
  WriteFileBytes(secret, "{\"code\":0,\"encData\":\"\",\"secret\":\"do-not-read\"}");
  const std::string plainPort = plainUrl_.substr(plainUrl_.rfind(':') + 1);
  // The simulator's output covers all earlier tests, so its length here marks where this test's
  // requests begin.
  const std::string loopsBefore = plain_->Output();
  // The dict and ftp URLs point at the port the plain simulator listens on, so a connection could
  // be made and only the protocol check explains the expected message. The step from https to http
  // is refused although an http URL is accepted when the host itself gives it.
  const struct {
    const char* what;
    std::string url;
    const char* code;
    std::string message;
  } cases[] = {
      {"a file URL", "file://" + secret, "-3", "Unsupported protocol"},
      {"a dict URL", "dict://127.0.0.1:" + plainPort + "/x", "-3", "Unsupported protocol"},
      {"a redirect to ftp", plainUrl_ + "/redirect?to=ftp://127.0.0.1:" + plainPort + "/x", "-3", "Unsupported protocol"},
      {"a redirect from https to http", tlsUrl_ + "/redirect?to=" + plainUrl_ + "/", "-3", "Unsupported protocol"},
      {"a redirect loop", plainUrl_ + "/loop", "-3", "Number of redirects hit maximum amount"},
  };
  // Lets the TLS simulator's certificate pass, so the https cases fail or succeed on the redirect
  // and not on the handshake. It stays in force to the end of the test.
  ScopedSetting trusted("LUMORA_CA_BUNDLE", certificate_.certFile.c_str());
  for (const auto& c : cases) {
    EXPECT_EQ(Call(c.url), c.code) << c.what;
    EXPECT_EQ(result(), FailureJson(-3, c.message)) << c.what;
    EXPECT_EQ(LoggedThisCall().find("do-not-read"), std::string::npos) << c.what;
  }
  // The loop ended after the first request and 30 redirects.
  const std::string served = plain_->Output().substr(loopsBefore.size());
  std::size_t loops = 0;
  // Counts GET lines only. The first request is a POST and libcurl follows the redirects with GET,
  // so 31 requests in all give 30 matches.
  for (std::size_t at = served.find("GET /loop"); at != std::string::npos; at = served.find("GET /loop", at + 1)) ++loops;
  EXPECT_EQ(loops, 30u);
  // Redirects within the allowed schemes are still followed (a GET without the envelope: refused).
  EXPECT_EQ(Call(tlsUrl_ + "/redirect?to=/"), "-5") << result();
  EXPECT_EQ(Call(plainUrl_ + "/redirect?to=/"), "-5") << result();
}

TEST_F(HardeningTest, LibcurlsOwnOutOfMemoryIsATransportFailure) {
  EXPECT_EQ(Call(plainUrl_ + "/longheader"), "-3");
  // "Out of memory" is libcurl's text for its own error code. The call must report it as -3 like
  // other transfer errors and still write a full result and log entries.
  EXPECT_EQ(result(), FailureJson(-3, "Out of memory"));
  const std::string logged = LoggedThisCall();
  EXPECT_NE(logged.find("] " + Gbk("网络连接失败") + "\n[" ), std::string::npos) << logged.substr(0, 300);
  EXPECT_NE(logged.find("] Out of memory\n"), std::string::npos);
}

TEST_F(HardeningTest, ANullUrlIsATransportFailureWithLibcurlsText) {
  host_.assign(4096, 0);
  // Calls the library directly because Call takes a std::string, which cannot be built from a null
  // pointer.
  EXPECT_STREQ(LumoraTrans(nullptr, kRequest, host_.data()), "-3");
  EXPECT_EQ(result(), FailureJson(-3, "URL using bad/illegal format or missing URL"));
}

// A bundle replaces the system's store: in a mount namespace whose /etc/ssl/certs trusts the test
// server, a bundle of an unrelated authority must make the server untrusted.
TEST_F(HardeningTest, ACaBundleReplacesTheSystemStore) {
  if (!CanUseNamespaces()) GTEST_SKIP() << "no mount namespaces here";
  TempFolder store;
  // An authority of another name: one named like the server would stand in the way of the lookup.
  const std::string unrelated = store.path() + "unrelated.pem";
  ASSERT_EQ(std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                         " -subj /CN=unrelated -keyout '" + store.path() + "unrelated.key' -out '" + unrelated +
                         "' >/dev/null 2>&1").c_str()),
            0);
  // OpenSSL finds an authority in a certificate folder by a file named after the hash of its
  // subject with a number behind it. A printed hash of 1a2b3c4d and a line break thus gives the
  // file 1a2b3c4d.0 below.
  const std::string hash = Output("openssl x509 -hash -noout -in '" + certificate_.certFile + "'");
  ASSERT_FALSE(hash.empty());
  const std::string certs = store.path() + "certs";
  mkdir(certs.c_str(), 0700);
  WriteFileBytes(certs + "/" + hash.substr(0, hash.find('\n')) + ".0", ReadFileBytes(certificate_.certFile));
  // The same certificate under the name of the usual single-file store, so the server is trusted
  // whether the library reads the folder or that file.
  WriteFileBytes(certs + "/ca-certificates.crt", ReadFileBytes(certificate_.certFile));
  const std::string request = store.path() + "request.json";
  WriteFileBytes(request, kRequest);
  // Runs the host program in a mount namespace of its own, with the prepared folder over
  // /etc/ssl/certs. Making the mounts private first keeps the bind mount from spreading to the
  // machine's own mounts, and it disappears with the process.
  auto callInNamespace = [&](const std::string& bundle) {
    const std::string command = "unshare -m sh -c 'mount --make-rprivate / && mount --bind \"" + certs +
                                "\" /etc/ssl/certs && exec env LUMORA_CA_BUNDLE=\"" + bundle + "\" " LUMORA_HOST_RUNNER " \"" LUMORA_HOST_EXE
                                "\" --library \"" LUMORA_LIBRARY "\" \"" + tlsUrl_ + "/\" -f \"" + request + "\"' 2>&1";
    return Output(command);
  };
  // The control for the check below: it proves that the replaced store alone makes the server
  // trusted. Without it, the -3 could come from a store that never worked.
  EXPECT_NE(callInNamespace("").find("code: 0000"), std::string::npos) << "the namespace's store trusts the server";
  const std::string withBundle = callInNamespace(unrelated);
  EXPECT_NE(withBundle.find("code: -3"), std::string::npos) << withBundle;
  EXPECT_NE(withBundle.find(FixedText("客户端验证服务端证书失败。")), std::string::npos) << withBundle;
}

// ---- terminal identity ------------------------------------------------------------------------

// A made-up getifaddrs list: entries in order, each an IPv4 address or a hardware address.
class InterfaceList {
 public:
  void AddIpv4(const char* name, unsigned flags, const char* address) {
    Entry& entry = Add(name, flags);
    entry.in.sin_family = AF_INET;
    // inet_pton stores the address in network byte order, as getifaddrs delivers it.
    inet_pton(AF_INET, address, &entry.in.sin_addr);
    entry.ifa.ifa_addr = reinterpret_cast<sockaddr*>(&entry.in);
  }
  void AddMac(const char* name, unsigned flags, std::vector<unsigned char> mac) {
    Entry& entry = Add(name, flags);
    entry.link.sll_family = AF_PACKET;
    entry.link.sll_halen = static_cast<unsigned char>(mac.size());
    // sll_addr holds 8 bytes, so mac must not be longer; the addresses used here have 6 or none
    // would fit the type's own length field differently.
    std::memcpy(entry.link.sll_addr, mac.data(), mac.size());
    entry.ifa.ifa_addr = reinterpret_cast<sockaddr*>(&entry.link);
  }
  // Leaves ifa_addr null, as getifaddrs may do for an interface without an address, so the code
  // under test has to check the pointer before it reads the family.
  void AddWithoutAddress(const char* name, unsigned flags) { Add(name, flags); }
  // Links the entries in the order they were added. Call it after the last Add; the pointer is
  // good while the list lives and is not added to. An empty list gives null.
  const ifaddrs* head() {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      entries_[i].ifa.ifa_next = i + 1 < entries_.size() ? &entries_[i + 1].ifa : nullptr;
    }
    return entries_.empty() ? nullptr : &entries_[0].ifa;
  }

 private:
  // An ifaddrs holds only pointers, so the entry also keeps the name and both kinds of address
  // that they point to.
  struct Entry {
    std::string name;
    ifaddrs ifa{};
    sockaddr_in in{};
    sockaddr_ll link{};
  };
  Entry& Add(const char* name, unsigned flags) {
    // A list can thus hold 16 entries: a seventeenth would move them and leave ifa_name and
    // ifa_addr pointing at the old storage. The largest case here adds four.
    entries_.reserve(16);  // the entries point into themselves: no reallocation
    entries_.emplace_back();
    Entry& entry = entries_.back();
    entry.name = name;
    entry.ifa.ifa_name = const_cast<char*>(entry.name.c_str());
    entry.ifa.ifa_flags = flags;
    return entry;
  }
  std::vector<Entry> entries_;
};

TEST(TerminalInterface, IsTheFirstThatIsUpNotLoopbackAndHasAnIpv4AddressOneWithACarrierFirst) {
  const std::vector<unsigned char> macA = {0x00, 0xe0, 0x4c, 0x68, 0x12, 0xab};
  const std::vector<unsigned char> macB = {0x00, 0xe0, 0x4c, 0x68, 0x12, 0xac};
  const struct {
    const char* what;
    void (*build)(InterfaceList&, const std::vector<unsigned char>&, const std::vector<unsigned char>&);
    const char* ip;
    const char* mac;
  } cases[] = {
      {"nothing at all", [](InterfaceList&, const auto&, const auto&) {}, "", ""},
      {"only loopback",
       [](InterfaceList& l, const auto&, const auto&) {
         // Up and with an IPv4 address, so the loopback flag alone rules it out.
         l.AddMac("lo", IFF_UP | IFF_LOOPBACK, {0, 0, 0, 0, 0, 0});
         l.AddIpv4("lo", IFF_UP | IFF_LOOPBACK, "127.0.0.1");
       },
       "", ""},
      {"a down interface with a MAC and no address before the one in use",
       [](InterfaceList& l, const auto& a, const auto& b) {
         // Taking the first hardware address in the list would pair the MAC ending in ab with the
         // address of eth0; the two must come from the same interface.
         l.AddMac("ifb0", 0, a);
         l.AddMac("eth0", IFF_UP | IFF_RUNNING, b);
         l.AddIpv4("eth0", IFF_UP | IFF_RUNNING, "192.0.2.2");
       },
       "192.0.2.2", "00e04c6812ac"},
      {"a down interface with an address",
       [](InterfaceList& l, const auto& a, const auto& b) {
         l.AddMac("eth0", 0, a);
         l.AddMac("eth1", IFF_UP, b);
         // The address of the down interface comes first, so a choice by address alone would
         // answer 10.0.0.1.
         l.AddIpv4("eth0", 0, "10.0.0.1");
         l.AddIpv4("eth1", IFF_UP, "10.0.0.2");
       },
       "10.0.0.2", "00e04c6812ac"},
      {"the first of two usable interfaces",
       [](InterfaceList& l, const auto& a, const auto& b) {
         // Neither interface has IFF_RUNNING, so no carrier decides and the order of the list
         // does.
         l.AddMac("eth0", IFF_UP, a);
         l.AddMac("eth1", IFF_UP, b);
         l.AddIpv4("eth0", IFF_UP, "10.0.0.1");
         l.AddIpv4("eth1", IFF_UP, "10.0.0.2");
       },
       "10.0.0.1", "00e04c6812ab"},
      {"an address label of the interface",
       [](InterfaceList& l, const auto& a, const auto&) {
         l.AddMac("eth0", IFF_UP, a);
         // The address carries the label eth0:1 while the MAC is listed under eth0, so the names
         // have to be matched without the part from the colon on.
         l.AddIpv4("eth0:1", IFF_UP, "10.0.0.9");
       },
       "10.0.0.9", "00e04c6812ab"},
      {"an interface without a hardware address (a tunnel)",
       [](InterfaceList& l, const auto& a, const auto&) {
         // A spare MAC of another interface: the tunnel has none, and the answer must be empty
         // rather than borrow this one.
         l.AddMac("eth9", 0, a);
         l.AddWithoutAddress("tun0", IFF_UP | IFF_POINTOPOINT);
         l.AddIpv4("tun0", IFF_UP | IFF_POINTOPOINT, "10.8.0.2");
       },
       "10.8.0.2", ""},
      {"an up interface with only a MAC",
       [](InterfaceList& l, const auto& a, const auto&) { l.AddMac("eth0", IFF_UP, a); }, "", ""},
      {"an interface without carrier (a cable pulled) before one with a carrier",
       [](InterfaceList& l, const auto& a, const auto& b) {
         // eth0 is up but lacks IFF_RUNNING, so the later wlan0 wins. Compare the case of two
         // usable interfaces, where no carrier is present and the first is taken.
         l.AddMac("eth0", IFF_UP, a);
         l.AddMac("wlan0", IFF_UP | IFF_RUNNING, b);
         l.AddIpv4("eth0", IFF_UP, "10.0.0.1");
         l.AddIpv4("wlan0", IFF_UP | IFF_RUNNING, "10.0.0.2");
       },
       "10.0.0.2", "00e04c6812ac"},
  };
  for (const auto& c : cases) {
    InterfaceList list;
    c.build(list, macA, macB);
    const InterfaceIdentity identity = ChooseTerminalInterface(list.head());
    EXPECT_EQ(identity.ipAddress, c.ip) << c.what;
    EXPECT_EQ(identity.macAddress, c.mac) << c.what;
  }
}

// GetLocalIp and GetMacAddress in a child inside namespaces of its own (network, host name, mounts):
// a host name mapped to 127.0.1.1 in the hosts file, a down interface with a MAC first, then the
// interface in use. Answers "name ip mac", or "skip".
std::string IdentityInNamespaces(const std::string& hosts) {
  return RunInChild([&hosts] {
    const std::string setup =
        "mount --make-rprivate / && mount --bind '" + hosts + "' /etc/hosts && hostname lumora-test-terminal && "
        "ip link add v0 type veth peer name v1 && ip link set v0 address 00:E0:4C:68:12:AB && "
        "ip link set v1 address 00:e0:4c:68:12:ac && ip addr add 10.9.8.7/24 dev v1 && ip link set v1 up";
    // The namespaces must be entered before the setup runs, because the shell inherits them;
    // otherwise the host name and the hosts file of the machine itself would be changed. This
    // happens in a child, so the test process keeps its own namespaces.
    if (unshare(CLONE_NEWNET | CLONE_NEWUTS | CLONE_NEWNS) != 0 || std::system(setup.c_str()) != 0) {
      return std::string("skip");
    }
    char name[kHostNameSize] = {}, ip[kIpTextSize] = {}, mac[64] = {};
    GetLocalIp(name, ip);
    GetMacAddress(mac);
    return std::string(name) + " " + ip + " " + mac;
  });
}

TEST(TerminalInterface, IsReadWithoutTheResolver) {
  if (!CanUseNamespaces()) GTEST_SKIP() << "no network namespaces here";
  TempFolder folder;
  const std::string hosts = folder.path() + "hosts";
  WriteFileBytes(hosts, "127.0.0.1 localhost\n127.0.1.1 lumora-test-terminal\n");
  EXPECT_EQ(IdentityInNamespaces(hosts), "lumora-test-terminal 10.9.8.7 00e04c6812ac");
}

// ---- the log on disk -----------------------------------------------------------------------

mode_t ModeOf(const std::string& path) {
  struct stat info{};
  // lstat describes a link itself and not its target. The mask drops the file type and keeps the
  // permission bits; a missing path gives 0, which matches no mode expected here.
  return lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(LogOnDisk, IsTheHostUsersAloneWhateverTheUmask) {
  // The umasks bend the result both ways: 0 removes nothing, and 0277 also takes the owner's write
  // bit, so a folder created with 0700 would end as 0500 and a file created with 0600 as 0400.
  // Passing the mode at creation is therefore not enough.
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
    TempFolder base;
    const std::string folder = base.path() + "dlllog(Lumora)/";
    const mode_t old = umask(mask);
    WriteLogInFolder(folder, "line");
    // The umask belongs to the whole process, so it is restored before the checks and before the
    // next temporary folder is made.
    umask(old);
    EXPECT_EQ(ModeOf(folder), 0700u) << "umask " << mask;
    EXPECT_EQ(ModeOf(folder + TodaysDayFileName()), 0600u) << "umask " << mask;
    EXPECT_NE(ReadFileBytes(folder + TodaysDayFileName()).find("] line\n"), std::string::npos);
  }
  // A day file left readable by others is made the user's alone when it is next written.
  TempFolder base;
  const std::string day = base.path() + TodaysDayFileName();
  WriteFileBytes(day, "");
  chmod(day.c_str(), 0644);
  WriteLogInFolder(base.path(), "line");
  EXPECT_EQ(ModeOf(day), 0600u);
}

TEST(LogOnDisk, FollowsNoLinkInPlaceOfTheDayFileAndPrunesOnlyRegularFiles) {
  TempFolder base, elsewhere;
  const std::string target = elsewhere.path() + "hosts-file";
  WriteFileBytes(target, "untouched\n");
  const std::string folder = base.path();
  // Both links point at a file outside the log folder: one stands where the day file belongs, the
  // other has a name that pruning looks at.
  ASSERT_EQ(symlink(target.c_str(), (folder + TodaysDayFileName()).c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), (folder + "old-link.txt").c_str()), 0);
  ASSERT_EQ(mkfifo((folder + "pipe.txt").c_str(), 0600), 0);
  mkdir((folder + "folder.txt").c_str(), 0700);
  WriteFileBytes(folder + "notes.txt", "an old text file\n");
  // Pruning keeps state within the process, so it is reset here for the write below to prune this
  // folder whatever earlier tests did.
  ResetLogPruningForTest();
  WriteLogInFolder(folder, "patient data");
  EXPECT_EQ(ReadFileBytes(target), "untouched\n") << "the planted link was followed";
  struct stat info{};
  EXPECT_EQ(lstat((folder + "old-link.txt").c_str(), &info), 0) << "a link is not pruned";
  EXPECT_EQ(lstat((folder + "pipe.txt").c_str(), &info), 0) << "a FIFO is not pruned";
  EXPECT_EQ(lstat((folder + "folder.txt").c_str(), &info), 0) << "a folder is not pruned";
  // This also shows that pruning ran at all; without it, the three survivors above would prove
  // nothing.
  EXPECT_NE(lstat((folder + "notes.txt").c_str(), &info), 0) << "a regular text file is pruned";
  // A FIFO in place of the day file is not opened (the open would wait for a reader): the write returns.
  unlink((folder + TodaysDayFileName()).c_str());
  ASSERT_EQ(mkfifo((folder + TodaysDayFileName()).c_str(), 0600), 0);
  // The write runs in a child with a limit of 10, so an open that waits for a reader shows as a
  // missing "returned" and does not hang the suite.
  const std::string ended = RunInChild(
      [&folder] {
        WriteLogInFolder(folder, "patient data");
        return std::string("returned");
      },
      10);
  EXPECT_EQ(ended, "returned") << "writing the log waited on the FIFO in place of the day file";
}

}  // namespace
