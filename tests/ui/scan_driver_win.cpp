// scan_driver_win.cpp: runs the scan step as the transaction does (InitSkinPath, ShowScanWindow) and
// prints what came back, for the scan window's tests of the Windows build under Wine.
//
// Usage: scan_driver_win.exe. One line on stdout: scan 1 bytes=<n> ms=<elapsed> text=<text>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ui/scan/scan_window.h"

int main() {
  std::vector<char> buffer(kTextBlockSize);
  const DWORD start = GetTickCount();
  InitSkinPath();
  ShowScanWindow(buffer.data());
  const std::string text(buffer.data());
  std::printf("scan 1 bytes=%u ms=%lu text=%s\n", static_cast<unsigned>(text.size()),
              static_cast<unsigned long>(GetTickCount() - start), text.c_str());
  std::fflush(stdout);
  return 0;
}
