// gateway.cpp: the gateway simulator: opening the envelope, the table of answers by URL path
// (the success answer and the faults), and the HTTP(S) server that serves them.
#include "tools/lumora-gateway/gateway.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <httplib.h>
#include <json/json.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "crypto/payload.h"
#include "host/platform.h"
#include "tools/lumora-gateway/connection_pool.h"
#include "tools/lumora-gateway/gzip.h"
#include "tools/lumora-gateway/served_file.h"

namespace {

// The simulator's fixed texts (UTF-8, like everything it speaks).
struct GatewayTexts {
  const char* success = "成功";
  const char* defaultRefusal = "凭证已失效";
  const char* badEnvelope = "报文格式错误：应为含encData文本的JSON对象";
  const char* tooLong = "应答数据过长，无法加密";
  const char* noSuchFile = "应答文件不存在";
  const char* notRegularFile = "应答文件不是该目录中的普通文件（链接、管道和设备不予读取）";
  const char* notSealed = "encData不是加密数据：应为十六进制文本，长度为32的倍数";
  const char* wrongKey =
      "encData无法用本网关的数据密钥解开：应用密钥(LUMORA_APP_KEY)或应用标识(LUMORA_APP_ID)与网关的不符";
  const char* dataNotJson = "应答数据文件不是JSON";
  const char* bodyTooLong = "请求报文过长：本网关只收32 MiB以内的请求体";
  const char* nonJsonBody = "<html><body><h1>502 Bad Gateway</h1><p>网关维护中</p></body></html>";
  const char* notice = "演示网关，数据均为虚构";
  const char* patientName = "张三";
  const char* gender = "男";
  const char* regionCode = "999900";
  const char* regionName = "演示统筹区";
  const char* voucherStatus = "有效";
};
const GatewayTexts kTexts;

constexpr int kDefaultRefusalCode = 1001;
constexpr int kBadEnvelopeCode = 1002;
constexpr int kTooLongCode = 1003;
constexpr int kNoSuchFileCode = 1004;
constexpr int kNotSealedCode = 1005;
constexpr int kWrongKeyCode = 1006;
constexpr int kDataNotJsonCode = 1007;
constexpr int kNotRegularFileCode = 1008;
constexpr int kBodyTooLongCode = 1009;
constexpr std::size_t kLoggedAnswerBytes = 300;
constexpr std::size_t kSealLimit = INT_MAX;  // the longest text sealing takes (its length is an int)
constexpr auto kHangLimit = std::chrono::seconds(40);
constexpr std::size_t kLongHeaderBytes = 128 * 1024;
// Each connection has a thread of its own (up to this many at once) and is given up when no request comes
// within the idle time, a request stops arriving for the read time-out, or a request takes longer than the
// request time in all (the time its answer takes not counted).
constexpr std::size_t kMostConnectionThreads = 1000;
constexpr time_t kIdleSeconds = 5;
constexpr time_t kReadTimeoutSeconds = 5;
constexpr auto kRequestTime = std::chrono::seconds(10);
// The longest request body read: the module's largest envelope (a 10 MiB text, sealed as hexadecimal) is
// about 20 MiB; a longer body is refused with 413 before more of it is kept.
constexpr std::size_t kLongestBody = 32u << 20;
constexpr int kDescriptorsSearched = 64;

// Set by SIGINT/SIGTERM (and when maxRequests is reached): the server winds down.
std::atomic<bool> g_stopRequested{false};  // lock-free, so safe in a signal handler

// One request with its envelope opened under the data key.
struct Exchange {
  Exchange(const GatewaySettings& s, const GatewayRequest& r, std::string key)
      : settings(s), request(r), dataKey(std::move(key)) {}
  const GatewaySettings& settings;
  const GatewayRequest& request;
  std::string dataKey;
  bool envelopeUsable = false;
  std::string openedData;
  int openFailure = 0;  // why encData did not open: kNotSealedCode or kWrongKeyCode; 0 when it did
};

// ---- JSON ----------------------------------------------------------------------------

std::string WriteJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

bool ReadJson(const std::string& text, Json::Value& root) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  return reader->parse(text.data(), text.data() + text.size(), &root, nullptr);
}

// ---- sealing -------------------------------------------------------------------------

std::string DeriveKey(const GatewaySettings& settings) {
  char dataKey[33] = {};
  DeriveDataKey(settings.appId.c_str(), settings.appKey.c_str(), dataKey);
  return dataKey;
}

std::string OpenText(const std::string& dataKey, const std::string& sealed) {
  std::vector<char> plain(sealed.size() + 1, '\0');
  OpenPayload(dataKey.c_str(), sealed.c_str(), static_cast<int>(sealed.size()), plain.data());
  return plain.data();
}

bool SealText(const std::string& dataKey, const std::string& text, std::string& sealed) {
  if (text.size() > kSealLimit) return false;
  std::vector<char> buffer(2 * (text.size() + 16) + 1, '\0');
  if (!SealPayload(dataKey.c_str(), text.c_str(), static_cast<int>(text.size()), buffer.data(),
                         buffer.size())) {
    return false;
  }
  sealed = buffer.data();
  return true;
}

// Whole 16-byte blocks of hexadecimal digits.
bool LooksSealed(const std::string& text) {
  return !text.empty() && text.size() % 32 == 0 && text.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos;
}

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Opens the envelope's encData when the body is a JSON object with a text encData. The data opened under the
// right key seals back to the same text; under another key its padding (and text) do not survive that.
void OpenEnvelope(Exchange& exchange) {
  Json::Value envelope;
  if (!ReadJson(exchange.request.body, envelope) || !envelope.isObject()) return;
  const Json::Value& encData = envelope["encData"];
  if (!encData.isString()) return;
  exchange.envelopeUsable = true;
  const std::string sealed = encData.asString();
  if (!LooksSealed(sealed)) {
    exchange.openFailure = kNotSealedCode;
    return;
  }
  exchange.openedData = OpenText(exchange.dataKey, sealed);
  std::string resealed;
  if (!SealText(exchange.dataKey, exchange.openedData, resealed) || resealed != UpperCase(sealed)) {
    exchange.openFailure = kWrongKeyCode;
    exchange.openedData.clear();
  }
}

// ---- answers -------------------------------------------------------------------------

std::string FormatTimestamp() {
  const LocalTime now = ReadLocalTime();
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%03d", now.year, now.month, now.day,
                now.hour, now.minute, now.second, now.millisecond);
  return text;
}

GatewayReply JsonReply(const Json::Value& body, int status = 200) {
  GatewayReply reply;
  reply.status = status;
  reply.body = WriteJson(body);
  return reply;
}

GatewayReply Refusal(int code, const std::string& message, int status = 200) {
  Json::Value body(Json::objectValue);
  body["code"] = code;
  body["message"] = message;
  return JsonReply(body, status);
}

// The success answer carrying `answerData` sealed under the data key.
GatewayReply SuccessWith(const Exchange& exchange, const std::string& answerData) {
  if (!exchange.envelopeUsable) return Refusal(kBadEnvelopeCode, kTexts.badEnvelope);
  if (exchange.openFailure == kNotSealedCode) return Refusal(kNotSealedCode, kTexts.notSealed);
  if (exchange.openFailure == kWrongKeyCode) return Refusal(kWrongKeyCode, kTexts.wrongKey);
  std::string sealed;
  if (!SealText(exchange.dataKey, answerData, sealed)) return Refusal(kTooLongCode, kTexts.tooLong);
  const std::string timestamp = FormatTimestamp();
  Json::Value body(Json::objectValue);
  body["code"] = 0;
  body["message"] = kTexts.success;
  body["encData"] = sealed;
  body["encType"] = "SM4";
  body["extra"]["notice"] = kTexts.notice;
  body["extra"]["traceId"] = "DEMO" + timestamp;
  body["signData"] = "";
  body["signType"] = "PLAIN";
  body["success"] = true;
  body["timestamp"] = timestamp;
  return JsonReply(body);
}

// The demo voucher: made-up values around the QR code the request carried.
std::string DemoVoucher(const Exchange& exchange) {
  Json::Value data;
  std::string qrCode;
  if (ReadJson(exchange.openedData, data) && data.isObject() && data["ecQrCode"].isString()) {
    qrCode = data["ecQrCode"].asString();
  }
  Json::Value voucher(Json::objectValue);
  voucher["ecQrCode"] = qrCode;
  voucher["patientName"] = kTexts.patientName;
  voucher["gender"] = kTexts.gender;
  voucher["regionCode"] = kTexts.regionCode;
  voucher["regionName"] = kTexts.regionName;
  voucher["voucherStatus"] = kTexts.voucherStatus;
  return WriteJson(voucher);
}

GatewayReply AnswerVoucher(const Exchange& exchange) { return SuccessWith(exchange, DemoVoucher(exchange)); }

GatewayReply AnswerEcho(const Exchange& exchange) { return SuccessWith(exchange, exchange.openedData); }

GatewayReply AnswerRefusal(const Exchange& exchange) {
  const std::string code = exchange.request.param("code");
  const std::string message = exchange.request.param("message");
  char* end = nullptr;
  const long number = std::strtol(code.c_str(), &end, 10);
  const bool codeUsable = !code.empty() && *end == '\0' && number >= INT32_MIN && number <= INT32_MAX;
  return Refusal(codeUsable ? static_cast<int>(number) : kDefaultRefusalCode,
                 message.empty() ? kTexts.defaultRefusal : message);
}

GatewayReply AnswerNonJson(const Exchange&) {
  GatewayReply reply;
  reply.body = kTexts.nonJsonBody;
  reply.contentType = "text/html;charset=UTF-8";
  return reply;
}

GatewayReply AnswerStatus500(const Exchange& exchange) {
  GatewayReply reply = AnswerVoucher(exchange);
  reply.status = 500;
  return reply;
}

GatewayReply AnswerGzip(const Exchange& exchange) {
  GatewayReply reply = AnswerVoucher(exchange);
  reply.gzip = true;
  return reply;
}

GatewayReply RedirectTo(const std::string& location) {
  GatewayReply reply;
  reply.status = 302;
  reply.location = location;
  return reply;
}

GatewayReply AnswerRedirect(const Exchange& exchange) {
  const std::string to = exchange.request.param("to");
  return RedirectTo(to.empty() ? "/" : to);
}

GatewayReply AnswerLoop(const Exchange&) { return RedirectTo("/loop"); }

// The success answer behind a header line longer than HTTP clients take (128 KiB).
GatewayReply AnswerLongHeader(const Exchange& exchange) {
  GatewayReply reply = AnswerVoucher(exchange);
  reply.headerName = "X-Padding";
  reply.headerValue.assign(kLongHeaderBytes, 'p');
  return reply;
}

GatewayReply AnswerEmpty(const Exchange&) { return GatewayReply(); }

GatewayReply AnswerHang(const Exchange&) {
  GatewayReply reply;
  reply.hang = true;
  return reply;
}

// A plain file name: letters, digits, '.', '_' and '-', not starting with '.'.
bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  for (unsigned char c : name) {
    if (!std::isalnum(c) && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

// The bytes of the regular file named after `prefix` in the request's path, in `folder`.
FileReading ReadNamedFile(const Exchange& exchange, const char* prefix, const std::string& folder,
                          std::string& bytes) {
  const std::string name = exchange.request.path.substr(std::strlen(prefix));
  if (folder.empty() || !IsPlainFileName(name)) return FileReading::kMissing;
  return ReadServedFile(folder, name, bytes);
}

// The refusal for a file that was not read.
GatewayReply FileRefusal(FileReading reading) {
  if (reading == FileReading::kNotRegular) return Refusal(kNotRegularFileCode, kTexts.notRegularFile, 403);
  return Refusal(kNoSuchFileCode, kTexts.noSuchFile, 404);
}

GatewayReply AnswerFile(const Exchange& exchange) {
  GatewayReply reply;
  const FileReading reading = ReadNamedFile(exchange, "/file/", exchange.settings.answersFolder, reply.body);
  if (reading != FileReading::kRead) return FileRefusal(reading);
  return reply;
}

GatewayReply AnswerData(const Exchange& exchange) {
  std::string text;
  const FileReading reading = ReadNamedFile(exchange, "/data/", exchange.settings.dataFolder, text);
  if (reading != FileReading::kRead) return FileRefusal(reading);
  Json::Value parsed;
  if (!ReadJson(text, parsed)) return Refusal(kDataNotJsonCode, kTexts.dataNotJson);
  return SuccessWith(exchange, text);
}

// The answers by URL path; every other path gets the demo voucher.
struct Route {
  const char* path;
  bool isPrefix;
  GatewayReply (*answer)(const Exchange&);
  const char* help;
};

constexpr Route kRoutes[] = {
    {"/", false, AnswerVoucher, "success: the demo voucher, sealed (also every unknown path)"},
    {"/echo", false, AnswerEcho, "success: the opened request data, sealed back unchanged"},
    {"/refuse", false, AnswerRefusal,
     "?code=N&message=TEXT: the refusal {\"code\":N,\"message\":TEXT} (defaults 1001, 凭证已失效)"},
    {"/nonjson", false, AnswerNonJson, "an HTML page instead of JSON"},
    {"/status500", false, AnswerStatus500, "HTTP 500 with the normal success body"},
    {"/gzip", false, AnswerGzip, "the success answer with Content-Encoding: gzip"},
    {"/redirect", false, AnswerRedirect,
     "?to=URL: 302 to URL, default / (libcurl then asks it with a GET and no body)"},
    {"/loop", false, AnswerLoop, "302 to /loop itself, without end"},
    {"/longheader", false, AnswerLongHeader, "the success answer behind a header line of 128 KiB"},
    {"/empty", false, AnswerEmpty, "200 with an empty body"},
    {"/hang", false, AnswerHang, "accepts and never answers (gives up after 40 s)"},
    {"/file/", true, AnswerFile,
     "the bytes of the regular file NAME in the --answers folder, verbatim (no link, FIFO or device: 1008)"},
    {"/data/", true, AnswerData, "success: the regular JSON file NAME of the --data-dir folder as the data, sealed"},
};

const Route& FindRoute(const std::string& path) {
  for (const Route& route : kRoutes) {
    if (route.isPrefix ? path.compare(0, std::strlen(route.path), route.path) == 0 : path == route.path) {
      return route;
    }
  }
  return kRoutes[0];
}

std::string ClockText() {
  const LocalTime now = ReadLocalTime();
  char text[32];
  std::snprintf(text, sizeof text, "[%02d:%02d:%02d.%03d]", now.hour, now.minute, now.second, now.millisecond);
  return text;
}

std::string DescribeExchange(const Exchange& exchange) {
  std::string text = ClockText() + " " + exchange.request.method + " " + exchange.request.path +
                     "\n  envelope: " + exchange.request.body + "\n";
  if (!exchange.envelopeUsable) text += "  (no envelope with encData)\n";
  else if (exchange.openFailure == kNotSealedCode) text += "  (encData is not sealed data)\n";
  else if (exchange.openFailure == kWrongKeyCode) text += "  (encData does not open under the data key)\n";
  else text += "  opened data: " + exchange.openedData + "\n";
  return text;
}

// The log line of an answer: its time, HTTP status and body (cut short).
std::string DescribeReply(const GatewayReply& reply) {
  if (reply.hang) return ClockText() + " answer: none (the connection is held)\n";
  std::string body = reply.body.size() > kLoggedAnswerBytes ? reply.body.substr(0, kLoggedAnswerBytes) + "..." : reply.body;
  return ClockText() + " answer: HTTP " + std::to_string(reply.status) + (reply.gzip ? " gzip" : "") +
         (reply.location.empty() ? "" : " to " + reply.location) + " " + body + "\n";
}

// ---- server --------------------------------------------------------------------------

void WaitWhileHanging() {
  const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
  while (!g_stopRequested && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Gives the body as it is: a sized provider keeps the server from compressing it itself.
void SetVerbatimBody(httplib::Response& response, std::string body, const std::string& contentType) {
  auto shared = std::make_shared<std::string>(std::move(body));
  response.set_content_provider(shared->size(), contentType,
                                [shared](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                  sink.write(shared->data() + offset, length);
                                  return true;
                                });
}

void ApplyReply(GatewayReply reply, httplib::Response& response) {
  if (reply.hang) {
    WaitWhileHanging();
    response.status = 504;
    response.set_header("Connection", "close");
    return;
  }
  response.status = reply.status;
  if (!reply.location.empty()) response.set_header("Location", reply.location);
  if (!reply.headerName.empty()) response.set_header(reply.headerName, reply.headerValue);
  if (reply.gzip) {
    response.set_header("Content-Encoding", "gzip");
    reply.body = GzipBytes(reply.body);
  }
  if (reply.body.empty()) return;
  SetVerbatimBody(response, std::move(reply.body), reply.contentType);
}

// Prints and records what the server sees; shared by the handler threads.
class Console {
 public:
  explicit Console(const GatewaySettings& settings) : settings_(settings) {}
  void Print(const std::string& text) {
    if (settings_.quiet) return;
    std::lock_guard<std::mutex> lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  void Record(const std::string& body) {
    if (settings_.recordFile.empty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    std::ofstream out(settings_.recordFile, std::ios::binary | std::ios::app);
    out << body << '\n';
  }

 private:
  const GatewaySettings& settings_;
  std::mutex mutex_;
};

std::unique_ptr<httplib::Server> MakeServer(const GatewaySettings& settings) {
  std::unique_ptr<httplib::Server> server =
      settings.certFile.empty()
          ? std::make_unique<httplib::Server>()
          : std::make_unique<httplib::SSLServer>(settings.certFile.c_str(), settings.keyFile.c_str());
  server->set_keep_alive_timeout(kIdleSeconds);
  server->set_read_timeout(kReadTimeoutSeconds, 0);
  server->set_payload_max_length(kLongestBody);
  return server;
}

// The port of a socket address of either family; 0 for another family.
int PortOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return 0;
}

// The HTTP library listens with a backlog of 5: a burst of clients (300 connecting at once) overflows it, and the
// kernel drops their connection requests, which are retried only after 1 s, 3 s, 7 s... Listening again on the
// library's socket (the process's one listening socket on `port`, among its first descriptors) widens it.
void WidenListenBacklog(int port) {
  for (int fd = 0; fd < kDescriptorsSearched; ++fd) {
    int listening = 0;
    socklen_t size = sizeof listening;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && PortOf(address) == port) {
      listen(fd, SOMAXCONN);
    }
  }
}

int BindServer(httplib::Server& server, const GatewaySettings& settings) {
  int port = settings.port;
  if (port == 0) port = server.bind_to_any_port(settings.host);
  else if (!server.bind_to_port(settings.host, port)) port = -1;
  if (port > 0) WidenListenBacklog(port);
  return port;
}

// The request body, read up to kLongestBody; false when it is longer (or the read failed).
bool ReadBody(const httplib::ContentReader& reader, std::string& body) {
  return reader([&body](const char* data, std::size_t length) {
    if (length > kLongestBody - body.size()) return false;
    body.append(data, length);
    return true;
  });
}

// The answer to a body that was not read whole: 413 and the end of the connection (nothing more is kept).
void RefuseBody(httplib::Response& response) {
  ApplyReply(Refusal(kBodyTooLongCode, kTexts.bodyTooLong, 413), response);
  response.set_header("Connection", "close");
}

void RequestStop(int) { g_stopRequested = true; }

void InstallSignalHandlers() {
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  std::signal(SIGPIPE, SIG_IGN);  // a client that gave up must not end the simulator
}

}  // namespace

GatewayReply AnswerRequest(const GatewaySettings& settings, const GatewayRequest& request) {
  Exchange exchange(settings, request, DeriveKey(settings));
  OpenEnvelope(exchange);
  GatewayReply reply = FindRoute(request.path).answer(exchange);
  reply.log = DescribeExchange(exchange) + DescribeReply(reply);
  return reply;
}

std::string DescribeRoutes() {
  std::string text;
  for (const Route& route : kRoutes) {
    std::string path = std::string(route.path) + (route.isPrefix ? "NAME" : "");
    if (path.size() < 12) path.resize(12, ' ');
    text += "  " + path + " " + route.help + "\n";
  }
  return text;
}

int RunGateway(const GatewaySettings& settings) {
  InstallSignalHandlers();
  std::unique_ptr<httplib::Server> server = MakeServer(settings);
  if (!server->is_valid()) {
    std::fprintf(stderr, "lumora-gateway: cannot use the certificate or key\n");
    return 1;
  }
  Console console(settings);
  std::atomic<long> served{0};
  // The time the answer takes (a latency, a held answer) does not count against the request's time.
  auto answer = [&](const httplib::Request& request, const std::string& body, httplib::Response& response) {
    ConnectionPool::PauseDeadline();
    console.Record(body);
    const GatewayRequest seen{request.method, request.path,
                              [&request](const char* name) { return request.get_param_value(name); }, body};
    if (settings.latencyMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(settings.latencyMs));
    GatewayReply reply = AnswerRequest(settings, seen);
    console.Print(reply.log);
    ApplyReply(std::move(reply), response);
    ConnectionPool::RestartDeadline();
  };
  server->Post(".*", [&](const httplib::Request& request, httplib::Response& response,
                         const httplib::ContentReader& reader) {
    std::string body;
    if (!ReadBody(reader, body)) {
      console.Print(ClockText() + " " + request.method + " " + request.path + "\n" + ClockText() +
                    " answer: HTTP 413 (a body of more than 32 MiB, or one cut short; not kept)\n");
      return RefuseBody(response);
    }
    answer(request, body, response);
  });
  server->Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
    answer(request, request.body, response);
  });
  server->set_logger([&](const httplib::Request&, const httplib::Response&) { ++served; });
  // A response goes out in several writes (over TLS each its own record): without this the last one waits
  // for the client's delayed acknowledgement, some 40 ms.
  server->set_tcp_nodelay(true);

  const int port = BindServer(*server, settings);
  if (port < 0) {
    std::fprintf(stderr, "lumora-gateway: cannot listen on %s:%d\n", settings.host.c_str(), settings.port);
    return 1;
  }
  server->new_task_queue = [port] { return new ConnectionPool(kMostConnectionThreads, port, kRequestTime); };
  std::printf("listening on %s://%s:%d\n", settings.certFile.empty() ? "http" : "https",
              settings.host.c_str(), port);
  std::fflush(stdout);

  std::thread listener([&server] { server->listen_after_bind(); });
  while (!g_stopRequested && (settings.maxRequests == 0 || served < settings.maxRequests)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  g_stopRequested = true;  // ends a hanging handler too
  server->stop();
  listener.join();
  return 0;
}
