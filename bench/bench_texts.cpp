// bench_texts.cpp: requests, plain texts, JSON objects and sealed answers of given sizes.
#include "bench/bench_texts.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "crypto/payload.h"
#include "crypto/sm4.h"
#include "host/codepage.h"

namespace {

constexpr std::size_t kBlockSize = 16;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// A 28-character voucher code, as a scanner would deliver it.
constexpr const char* kVoucherCode = "6C2E0A10F1B34D5A8E97C3D2B1A0";

// One business record (UTF-8): the shape of the data a gateway answers with.
std::string RecordText(std::size_t index) {
  char text[256];
  std::snprintf(text, sizeof text,
                "{\"itemCode\":\"%08zu\",\"itemName\":\"%s\",\"price\":%zu.%02zu,\"count\":%zu,\"insured\":%s}", index,
                index % 4 == 0 ? "门诊检查费" : "drug-item", 10 + index % 990, index % 100, 1 + index % 9,
                index % 2 ? "true" : "false");
  return text;
}

std::string HexOf(const std::vector<unsigned char>& bytes) {
  std::string hex(2 * bytes.size(), '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    hex[2 * i] = kHexDigits[bytes[i] >> 4];
    hex[2 * i + 1] = kHexDigits[bytes[i] & 0x0f];
  }
  return hex;
}

// SM4-ECB with the PKCS#7 pad under the first 16 characters of the key text, as upper-case
// hexadecimal: what SealPayload gives, without its limit on the text's length.
std::string SealWithoutLimit(const std::string& keyText, const std::string& utf8Text) {
  std::vector<unsigned char> bytes(utf8Text.begin(), utf8Text.end());
  const std::size_t pad = kBlockSize - bytes.size() % kBlockSize;
  bytes.insert(bytes.end(), pad, static_cast<unsigned char>(pad));
  std::uint32_t roundKeys[32];
  Sm4SetKey(roundKeys, reinterpret_cast<const unsigned char*>(keyText.data()));
  Sm4CryptBlocks(roundKeys, bytes.data(), bytes.data(), bytes.size() / kBlockSize);
  return HexOf(bytes);
}

// Business data (UTF-8) of about `bytes` bytes: a list of records.
std::string BusinessData(std::size_t bytes) {
  std::string text = "{\"items\":[";
  for (std::size_t i = 0; text.size() + 2 < bytes; ++i) {
    if (i) text += ',';
    text += RecordText(i);
  }
  return text + "]}";
}

}  // namespace

std::string MakeRequest(std::size_t bytes) {
  std::string request = Utf8ToAnsi(
      "{\"transType\":\"ec.query\",\"data\":{\"QrMode\":\"1\",\"ecQrCode\":\"" + std::string(kVoucherCode) +
      "\",\"orgCode\":\"H99990000001\",\"orgName\":\"演示医院\",\"operatorCode\":\"0001\","
      "\"operatorName\":\"李四\",\"deptCode\":\"0301\",\"deptName\":\"内科门诊\",\"businessType\":\"01101\"");
  const std::string tail = "},\"extra\":{\"clientVersion\":\"3.2.1\"}}";
  for (std::size_t i = 0; request.size() + tail.size() < bytes; ++i) {
    request += Utf8ToAnsi(",\"memo" + std::to_string(i) + "\":" + RecordText(i));
  }
  return request + tail;
}

std::string MakePlainText(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 128);
  for (std::size_t i = 0; text.size() < bytes; ++i) {
    char record[160];
    std::snprintf(record, sizeof record,
                  "{\"itemCode\":\"%08zu\",\"itemName\":\"drug-item-%zu\",\"price\":%zu.%02zu,\"count\":%zu}&", i, i,
                  10 + i % 990, i % 100, 1 + i % 9);
    text += record;
  }
  text.resize(bytes);
  return text;
}

Json::Value MakeJsonObject(std::size_t bytes) {
  Json::Value object(Json::objectValue);
  std::size_t written = 2;
  for (std::size_t i = 0; written < bytes; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "record%07zu", i);
    Json::Value record(Json::objectValue);
    record["itemCode"] = std::to_string(10000000 + i);
    record["itemName"] = Utf8ToAnsi(i % 4 == 0 ? "门诊检查费" : "drug-item");
    record["price"] = 10.25 + static_cast<double>(i % 990);
    record["count"] = static_cast<int>(1 + i % 9);
    record["insured"] = i % 2 == 1;
    record["codes"].append(static_cast<int>(i));
    record["codes"].append("A" + std::to_string(i % 97));
    object[name] = record;
    written += std::strlen(name) + 120;  // about the record's compact text
  }
  return object;
}

std::string DemoDataKey() {
  char dataKey[128] = {};
  DeriveDataKey(kBenchAppId, kBenchAppKey, dataKey);
  return dataKey;
}

std::string MakeSealedAnswer(const std::string& dataKey, std::size_t bytes) {
  const std::string head = "{\"code\":0,\"encData\":\"";
  const std::string tail =
      "\",\"encType\":\"SM4\",\"extra\":{\"notice\":\"演示网关，数据均为虚构\",\"traceId\":\"DEMO20240101000000000\"},"
      "\"message\":\"成功\",\"signData\":\"\",\"signType\":\"PLAIN\",\"success\":true,\"timestamp\":"
      "\"20240101000000000\"}";
  // The sealed text is twice the padded data: aim the data at half the room left.
  const std::size_t room = bytes > head.size() + tail.size() + 64 ? bytes - head.size() - tail.size() : 64;
  const std::string data = BusinessData(room / 2 - kBlockSize);
  return head + SealWithoutLimit(dataKey, data) + tail;
}
