// identity_texts.h: the terminal's identity as one text "NAME IP MAC", kept (GetTerminalIdentity, as the module
// calls it) and looked up afresh (GetLocalIp and GetMacAddress), for tests that compare the two.
#pragma once

#include <string>

#include "host/identity.h"

inline std::string KeptIdentity() {
  char name[kHostNameSize] = {}, ip[kIpTextSize] = {}, mac[64] = {};
  GetTerminalIdentity(name, ip, mac);
  return std::string(name) + " " + ip + " " + mac;
}

inline std::string FreshIdentity() {
  char name[kHostNameSize] = {}, ip[kIpTextSize] = {}, mac[64] = {};
  GetLocalIp(name, ip);
  GetMacAddress(mac);
  return std::string(name) + " " + ip + " " + mac;
}
