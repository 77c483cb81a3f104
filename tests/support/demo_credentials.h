// demo_credentials.h: the demo credentials the gateway simulator knows by default, and the data key
// they give (public test values, not secrets).
#pragma once

constexpr const char* kDemoAppId = "DEMO0000000000000000000000000001";
constexpr const char* kDemoAppKey = "00112233445566778899AABBCCDDEEFF";
constexpr const char* kDemoDataKey = "B4AFEF9A96F0B3FF85932094F1F36D9A";
