// settings.h: the module's two credentials, read from the environment at every call.
#pragma once

#include <string>

struct Credentials {
  std::string appId;   // 32 upper-case letters and digits
  std::string appKey;  // 32 upper-case hexadecimal digits
};

// Reads LUMORA_APP_ID and LUMORA_APP_KEY; false when either is missing or malformed.
bool ReadCredentials(Credentials& credentials);

// The forms ReadCredentials accepts, one setting at a time (for a host's set-up check).
bool IsWellFormedAppId(const std::string& text);
bool IsWellFormedAppKey(const std::string& text);
