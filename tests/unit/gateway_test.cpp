// gateway_test.cpp: the gateway simulator as a child process: sealed answers, faults, options.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <json/json.h>

#include "crypto/payload.h"
#include "tests/fixtures/tls_certificate.h"
#include "tests/support/simulator_process.h"
#include "tests/support/test_support.h"
#include "transport/http_post.h"

namespace {

// The data key of the demo credentials (the simulator's defaults).


std::string Seal(const std::string& text) {
  std::vector<char> sealed(2 * (text.size() + 16) + 1, '\0');
  SealPayload(kDemoDataKey, text.c_str(), static_cast<int>(text.size()), sealed.data(), sealed.size());
  return sealed.data();
}

std::string Open(const std::string& sealed) {
  std::vector<char> plain(sealed.size() + 1, '\0');
  OpenPayload(kDemoDataKey, sealed.c_str(), static_cast<int>(sealed.size()), plain.data());
  return plain.data();
}

std::string EnvelopeFor(const std::string& data) {
  return "{\"encData\":\"" + Seal(data) + "\",\"encType\":\"SM4\",\"signData\":\"\",\"signType\":\"PLAIN\","
         "\"transType\":\"qzt.cfc.local.code.query\",\"version\":\"1.0.0\"}";
}

Json::Value ParseJson(const std::string& text) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(text.data(), text.data() + text.size(), &root, nullptr)) return Json::Value("not json");
  return root;
}

// Posts through the module's transport; the answer text, or "" with a failure recorded.
std::string PostThroughTransport(const std::string& url, const std::string& envelope) {
  std::vector<char> message(kMessageSize, '\0'), answer(kTextBlockSize, '\0');
  EXPECT_EQ(PostToUrl(url.c_str(), message.data(), envelope.c_str(), answer.data()), 0) << message.data();
  return answer.data();
}

constexpr const char* kRequestData = "{\"QrMode\":null,\"ecQrCode\":\"0123456789ABCDEF0123456789AB\","
                                     "\"termIp\":\"127.0.0.1\",\"operator\":\"李四\"}";

class GatewayTest : public ::testing::Test {
 protected:
  ScopedSetting codePage_{"LUMORA_CODEPAGE", "UTF-8"};
  ScopedSetting caBundle_{"LUMORA_CA_BUNDLE", nullptr};
  ScopedSetting appId_{"LUMORA_APP_ID", nullptr};
  ScopedSetting appKey_{"LUMORA_APP_KEY", nullptr};
  TempFolder folder_;
};

TEST_F(GatewayTest, AnswersWithTheDemoVoucherSealedUnderTheDemoDataKey) {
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
  EXPECT_EQ(answer["timestamp"].asString().size(), 17u);
  EXPECT_TRUE(answer["extra"].isObject());
  const Json::Value voucher = ParseJson(Open(answer["encData"].asString()));
  EXPECT_EQ(voucher["ecQrCode"], "0123456789ABCDEF0123456789AB");
  EXPECT_EQ(voucher["patientName"], "张三");

  const Json::Value echo = ParseJson(PostThroughTransport(url + "/echo", envelope));
  EXPECT_EQ(Open(echo["encData"].asString()), kRequestData);

  EXPECT_EQ(ReadFileBytes(folder_.path() + "record.txt"), envelope + "\n" + envelope + "\n");
  // The simulator shows what it opened.
  EXPECT_NE(gateway.Output().find(kRequestData), std::string::npos);
}

// How a fault's body is checked.
enum class BodyCheck { kExact, kNotJson, kSuccess, kNoSuchFile };

struct FaultCase {
  const char* path;
  int status;
  BodyCheck check;
  std::string body = "";      // for kExact
  std::string location = "";  // the redirect's target, when one is expected
};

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
  mkdir(answers.c_str(), 0700);
  const std::string crafted("{\"code\":0}\0tail", 15);
  WriteFileBytes(answers + "/crafted.json", crafted);
  WriteFileBytes(folder_.path() + "secret", "not to be served");
  SimulatorProcess gateway(folder_, {"--port", "0", "--quiet", "--answers", answers});
  const std::string url = gateway.WaitForUrl();
  ASSERT_FALSE(url.empty());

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
  const httplib::Result gzipped = client.Post("/gzip", {{"Accept-Encoding", "gzip"}}, envelope, "application/json");
  ASSERT_TRUE(gzipped);
  EXPECT_EQ(gzipped->get_header_value("Content-Encoding"), "gzip");
  EXPECT_EQ(gzipped->body.substr(0, 2), "\x1f\x8b");
  const Json::Value decoded = ParseJson(PostThroughTransport(url + "/gzip", envelope));
  EXPECT_EQ(ParseJson(Open(decoded["encData"].asString()))["patientName"], "张三");

  // /hang sends nothing back.
  httplib::Client impatient(url);
  impatient.set_read_timeout(1);
  EXPECT_FALSE(impatient.Post("/hang", envelope, "application/json"));
}

TEST_F(GatewayTest, RefusesAnEnvelopeItCannotOpen) {
  SimulatorProcess gateway(folder_, {"--port", "0", "--quiet"});
  const std::string url = gateway.WaitForUrl();
  ASSERT_FALSE(url.empty());
  const Json::Value answer = ParseJson(PostThroughTransport(url + "/", "not an envelope"));
  EXPECT_EQ(answer["code"], 1002);
  EXPECT_FALSE(answer["encData"].isString());
}

TEST_F(GatewayTest, ServesHttpsAndStopsAfterMaxRequests) {
  TlsCertificate certificate;
  ASSERT_TRUE(MakeSelfSignedCertificate(folder_.path(), "gateway", certificate));
  SimulatorProcess gateway(folder_, {"--port", "0", "--quiet", "--max-requests", "1", "--https",
                                   certificate.certFile, certificate.keyFile});
  const std::string url = gateway.WaitForUrl();
  ASSERT_EQ(url.rfind("https://127.0.0.1:", 0), 0u) << url;
  const std::string localUrl = "https://localhost" + url.substr(url.rfind(':'));
  ScopedSetting bundle("LUMORA_CA_BUNDLE", certificate.certFile.c_str());
  const Json::Value answer = ParseJson(PostThroughTransport(localUrl + "/echo", EnvelopeFor("{}")));
  EXPECT_EQ(Open(answer["encData"].asString()), "{}");
  EXPECT_EQ(gateway.WaitForExit(), 0);
}

TEST_F(GatewayTest, TakesCredentialsFromTheEnvironmentAndChecksThem) {
  {
    ScopedSetting appId("LUMORA_APP_ID", "OTHER000000000000000000000000001");
    SimulatorProcess gateway(folder_, {"--port", "0", "--quiet"});
    const std::string url = gateway.WaitForUrl();
    ASSERT_FALSE(url.empty());
    // Sealed under another data key, the demo key opens the answer to something else.
    const Json::Value answer = ParseJson(PostThroughTransport(url + "/echo", EnvelopeFor("{\"a\":1}")));
    EXPECT_NE(Open(answer["encData"].asString()), "{\"a\":1}");
  }
  SimulatorProcess bad(folder_, {"--port", "0", "--app-key", "00112233445566778899aabbccddeeff"});
  EXPECT_EQ(bad.WaitForExit(), 2);
}

}  // namespace
