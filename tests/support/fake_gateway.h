// fake_gateway.h: the in-process gateway: a gateway on 127.0.0.1 inside the test process whose answers each test chooses,
// and sealing under the demo data key.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/payload.h"
#include "lumora.h"
#include "tests/support/demo_seal.h"
#include "tests/support/test_support.h"

// The module's fixed texts as GBK bytes (the tests run with LUMORA_CODEPAGE=GBK).
const std::string kGbkSucceeded = "\xbd\xbb\xd2\xd7\xb3\xc9\xb9\xa6";  // 交易成功
const std::string kGbkNotJson = "\xc8\xeb\xb2\xce\xca\xfd\xb1\xa8\xce\xc4\xb7\xc7JSON\xb8\xf1\xca\xbd";
const std::string kGbkNotUnicode =  // 入参数报文含无效的字符编码
    "\xc8\xeb\xb2\xce\xca\xfd\xb1\xa8\xce\xc4\xba\xac\xce\xde\xd0\xa7\xb5\xc4\xd7\xd6\xb7\xfb\xb1\xe0\xc2\xeb";
const std::string kGbkBadScan = "Lumora\xb1\xe0\xc2\xeb\xb4\xed\xce\xf3,\xc7\xeb\xd6\xd8\xd0\xc2\xc9\xa8\xc2\xeb";
const std::string kGbkBadAnswer = "\xb7\xb5\xbb\xd8\xb1\xa8\xce\xc4\xb8\xf1\xca\xbd\xb4\xed";  // 返回报文格式错
const std::string kGbkNoConnect = "\xb7\xfe\xce\xf1\xc6\xf7\xc1\xac\xbd\xd3\xca\xa7\xb0\xdc\xa1\xa3";
const std::string kGbkNetworkFailed = "\xcd\xf8\xc2\xe7\xc1\xac\xbd\xd3\xca\xa7\xb0\xdc";  // 网络连接失败
const std::string kGbkZhangSan = "\xd5\xc5\xc8\xfd";  // 张三

// The Content-Type line the module sends with every request.
constexpr const char* kModuleContentType = "application/json; charset=UTF-8";

// A gateway on 127.0.0.1 that records every body and answers with the test's handler. Made strict, it
// takes only requests with the module's Content-Type line (others get 415 and are not recorded).
class FakeGateway {
 public:
  using Handler = std::function<void(const std::string& body, httplib::Response&)>;

  explicit FakeGateway(bool strict = false) {
    server_.Post(".*", [this, strict](const httplib::Request& request, httplib::Response& response) {
      if (strict && request.get_header_value("Content-Type") != kModuleContentType) {
        response.status = 415;
        response.set_content("no Content-Type line", "text/plain");
        return;
      }
      Handler handler;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        bodies_.push_back(request.body);
        handler = handler_;
      }
      handler(request.body, response);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 2000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakeGateway() {
    server_.stop();
    thread_.join();
  }

  void Answer(Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
  }
  // Answers every request with this body, where "{ENC}" stands for the sealed `data`.
  void AnswerWith(const std::string& body, const std::string& data = "") {
    Answer([body, data](const std::string&, httplib::Response& response) {
      std::string text = body;
      const std::size_t at = text.find("{ENC}");
      if (at != std::string::npos) text.replace(at, 5, Seal(data));
      response.set_content(text, "application/json");
    });
  }
  std::vector<std::string> bodies() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bodies_;
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> bodies_;
  Handler handler_ = [](const std::string&, httplib::Response& r) { r.set_content("{}", "application/json"); };
};

// Settings for the demo credentials under GBK, a fake gateway, and one call at a time.
class CallTest : public ::testing::Test {
 protected:
  CallTest()
      : page_("LUMORA_CODEPAGE", "GBK"), appId_("LUMORA_APP_ID", kDemoAppId), appKey_("LUMORA_APP_KEY", kDemoAppKey) {}

  std::string Call(const std::string& request, const std::string& url = "") {
    result_.assign(1 << 20, '\x7f');
    code_ = LumoraTrans((url.empty() ? gateway_.url() : url).c_str(), request.c_str(), result_.data());
    return code_;
  }
  std::string result() const { return result_.data(); }

  ScopedSetting page_, appId_, appKey_;
  FakeGateway gateway_;
  std::vector<char> result_;
  std::string code_;
};
