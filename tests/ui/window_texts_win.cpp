// window_texts_win.cpp: prints the title of the foreground window and the text of each of its child windows
// (a message box's text and button), one per line in UTF-8, read with the wide calls; for the Windows build's
// scan window tests under Wine, where only the title shows on the X side.
//
// Usage: window_texts_win.exe. Nothing when there is no foreground window.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void PrintText(HWND window) {
  wchar_t wide[1024] = L"";
  const int units = GetWindowTextW(window, wide, 1024);
  char text[4096] = "";
  const int bytes = units > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide, units, text, sizeof text - 1, nullptr, nullptr) : 0;
  std::fwrite(text, 1, bytes > 0 ? static_cast<std::size_t>(bytes) : 0, stdout);
  std::fputc('\n', stdout);
}

BOOL CALLBACK PrintChild(HWND child, LPARAM) {
  PrintText(child);
  return TRUE;
}

}  // namespace

int main() {
  const HWND foreground = GetForegroundWindow();
  if (!foreground) return 0;
  PrintText(foreground);
  EnumChildWindows(foreground, PrintChild, 0);
  std::fflush(stdout);
  return 0;
}
