// demo_seal.h: sealing and opening under the demo data key, as the gateway simulator does for the demo
// credentials.
#pragma once

#include <string>
#include <vector>

#include "crypto/payload.h"
#include "tests/support/demo_credentials.h"

// The sealed text of an ANSI text under the demo data key.
inline std::string Seal(const std::string& ansiText, const CallCodePage& page = CallCodePage(HostCodePage::kAnsi)) {
  // A byte becomes at most three UTF-8 bytes; the pad adds a block; hexadecimal doubles it all.
  std::vector<char> out(6 * ansiText.size() + 64, '\0');
  SealPayload(kDemoDataKey, ansiText.c_str(), static_cast<int>(ansiText.size()), out.data(), out.size(), page);
  return out.data();
}

// The opened text of a sealed text under the demo data key, in the ANSI code page (or that of `page`).
inline std::string Open(const std::string& sealed, const CallCodePage& page = CallCodePage(HostCodePage::kAnsi)) {
  std::vector<char> out(sealed.size() + 1, '\0');
  OpenPayload(kDemoDataKey, sealed.c_str(), static_cast<int>(sealed.size()), out.data(), page);
  return out.data();
}
