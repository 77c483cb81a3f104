// gateway_contract.cpp: completing the host's request into the envelope, checking the shapes of
// requests and answers, and shaping the two kinds of result.
#include "envelope/gateway_contract.h"

#include <utility>

#include "envelope/json_rules.h"
#include "host/limits.h"

namespace {

// Fixed texts of the envelope subsystem (UTF-8; converted where they are shown).
constexpr const char* kRequestRootNotObject = "入参数报文不是JSON对象";
constexpr const char* kRequestDataNotObject = "入参数data不是JSON对象";
constexpr const char* kRequestExtraNotObject = "入参数extra不是JSON对象";
constexpr const char* kRequestTransTypeNotText = "入参数transType不是字符串";

constexpr const char* kQueryTransType = "ec.query";
constexpr const char* kGatewayQueryTransType = "qzt.cfc.local.code.query";

bool IsObjectOrNull(const Json::Value& value) { return value.isNull() || value.isObject(); }

// A member of an object, without adding it when it is missing.
const Json::Value& MemberOf(const Json::Value& object, const char* name) {
  static const Json::Value kNull;
  // JsonCpp's find accepts only an object or null, so a text, number or array is answered with the
  // shared null instead of reaching it.
  if (!object.isObject()) return kNull;
  const Json::Value* found = object.find(name, name + std::char_traits<char>::length(name));
  return found ? *found : kNull;
}

// Follows ReadAsText, so a missing member, which MemberOf gives as null, passes, as does a
// boolean; numbers, arrays and objects fail.
bool IsText(const Json::Value& value) {
  std::string ignored;
  return ReadAsText(value, ignored);
}

}  // namespace

// Has to pass before the functions below index the request, because operator[] with a name needs
// an object or null. A null root passes every check.
const char* RequestShapeFault(const Json::Value& request) {
  if (!IsObjectOrNull(request)) return kRequestRootNotObject;
  if (!IsObjectOrNull(MemberOf(request, "data"))) return kRequestDataNotObject;
  if (!IsObjectOrNull(MemberOf(request, "extra"))) return kRequestExtraNotObject;
  if (!IsText(MemberOf(request, "transType"))) return kRequestTransTypeNotText;
  return nullptr;
}

void RenameTransType(Json::Value& request) {
  std::string transType;
  // Indexing adds a missing transType as null. A value that can't be read leaves the local text
  // empty, so nothing is renamed.
  ReadAsText(request["transType"], transType);
  if (transType == kQueryTransType && request["transType"].isString()) {
    request["transType"] = kGatewayQueryTransType;
  }
}

void CompleteRequest(Json::Value& request, const std::string& appId, const std::string& timestamp,
                     const TerminalIdentity& terminal) {
  // The first assignment turns a null request into an object; data and extra come into being the
  // same way below.
  request["appId"] = appId;
  request["version"] = "1.0.0";
  request["timestamp"] = timestamp;
  request["encType"] = "SM4";
  request["signType"] = "PLAIN";
  request["signData"] = "";
  request["data"]["termIp"] = terminal.ipAddress;
  Json::Value& extra = request["extra"];
  extra["GetTermMac"] = terminal.macAddress;
  extra["GetTermIp"] = terminal.ipAddress;
  extra["GetTermName"] = terminal.hostName;
}

// An empty string is not null, so a QrMode of "" needs no scan.
bool NeedsScan(Json::Value& request) { return request["data"]["QrMode"].isNull(); }

const char* AnswerShapeFault(Json::Value& answer) {
  if (!answer.isObject()) return kTextAnswerMalformed;
  int code = 0;
  // A missing or null code reads as 0, and 0.7 truncates to 0, so both are held to the success
  // shape.
  if (!ReadAsInt(answer["code"], code)) return kTextAnswerMalformed;
  const char* textMember = code == 0 ? "encData" : "message";
  if (!IsText(MemberOf(answer, textMember))) return kTextAnswerMalformed;
  return nullptr;
}

void ShapeSuccessResult(Json::Value& answer, const char* openedText, const std::string& codeMessage) {
  // Removed first, so the answer doesn't hold the sealed and the opened text together.
  answer.removeMember("encData");
  Json::Value extra;  // stays null when the answer has none
  answer.removeMember("extra", &extra);
  answer.removeMember("signData");
  answer["data"] = openedText;
  // The old member is gone, so append starts a new array: {"a":1} becomes [{"a":1}], and a missing
  // extra becomes [null].
  answer["extra"].append(std::move(extra));
  for (const char* name : {"encType", "signType", "timestamp", "success"}) answer.removeMember(name);
  answer["codeMessage"] = codeMessage;
}

Json::Value MakeFailureResult(int code, const std::string& codeMessage) {
  Json::Value result;
  result["code"] = code;
  result["codeMessage"] = codeMessage;
  return result;
}
