// gateway_contract.h: the request completion, the envelope and the result shapes.
#pragma once

#include <json/value.h>
#include <string>

struct TerminalIdentity {
  std::string hostName;
  std::string ipAddress;
  std::string macAddress;
};

// Why a request of the wrong shape is refused, or nullptr when its shape is usable:
// root an object or null, `data` and `extra` objects or absent/null, `transType` readable
// as text (a string, a boolean, or absent/null). The texts are fixed UTF-8 texts.
const char* RequestShapeFault(const Json::Value& request);

// Replaces a `transType` of exactly "ec.query" with "qzt.cfc.local.code.query".
void RenameTransType(Json::Value& request);

// Sets appId, version, timestamp, encType, signType, signData, data.termIp and the
// three terminal members of `extra`, replacing any value the host gave.
void CompleteRequest(Json::Value& request, const std::string& appId, const std::string& timestamp,
                     const TerminalIdentity& terminal);

// True when data.QrMode is absent or null (which leaves it behind as null).
bool NeedsScan(Json::Value& request);

// Why an answer of the wrong shape is refused (root not an object; `code` not readable as
// an integer; `message` or `encData` not text where they are read), or nullptr.
const char* AnswerShapeFault(Json::Value& answer);

// Turns the opened answer into the success result: removes the envelope members,
// sets `data` to the opened text (NUL-terminated), wraps `extra` into a one-element array and adds
// `codeMessage` (given in the ANSI code page).
void ShapeSuccessResult(Json::Value& answer, const char* openedText, const std::string& codeMessage);

// The two-member failure result {"code":..,"codeMessage":..}.
Json::Value MakeFailureResult(int code, const std::string& codeMessage);
