// focus_probe_win.cpp: prints the window class of the control that holds the keyboard focus in the foreground
// window's thread ("Edit" while the scan field has it), for the Windows build's scan window tests under Wine,
// where the focus inside a window shows nowhere on the X side.
//
// Usage: focus_probe_win.exe. One line on stdout: the class name, empty when no control has the focus.
#include <windows.h>

#include <cstdio>

int main() {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  char name[256] = "";
  const HWND foreground = GetForegroundWindow();
  const DWORD thread = foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
  if (thread != 0 && GetGUIThreadInfo(thread, &info) && info.hwndFocus) GetClassNameA(info.hwndFocus, name, sizeof name);
  std::printf("%s\n", name);
  return 0;
}
