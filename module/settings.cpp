// settings.cpp: the application identifier and key, from LUMORA_APP_ID and LUMORA_APP_KEY.
#include "module/settings.h"

#include "host/platform.h"

namespace {

constexpr std::size_t kCredentialLength = 32;

// Plain range comparisons keep the answer independent of the locale and well defined for negative
// char values, which isalnum would not accept.
bool IsUpperAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool IsUpperHex(char c) { return (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9'); }

bool AllOf(const std::string& text, bool (*accept)(char)) {
  // Without this test an empty text would pass, since the loop would find nothing to reject.
  if (text.size() != kCredentialLength) return false;
  for (char c : text) {
    if (!accept(c)) return false;
  }
  return true;
}

}  // namespace

bool IsWellFormedAppId(const std::string& text) { return AllOf(text, IsUpperAlnum); }

bool IsWellFormedAppKey(const std::string& text) { return AllOf(text, IsUpperHex); }

// Both fields are overwritten even when the answer is false. On true, the key with its NUL takes
// exactly 33 bytes, which KeepSettingsAndUrl copies into g_szAppKey.
bool ReadCredentials(Credentials& credentials) {
  credentials.appId = ReadSetting("LUMORA_APP_ID");
  credentials.appKey = ReadSetting("LUMORA_APP_KEY");
  return IsWellFormedAppId(credentials.appId) && IsWellFormedAppKey(credentials.appKey);
}
