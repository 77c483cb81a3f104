// start_win.cpp: the DLL's entry point runs the application object's start-up at process attach
// (with the DLL's own instance handle) and its shut-down at process detach.
#include <windows.h>

#include "module/app.h"

// Thread notifications are left on: the C and C++ runtimes linked into the DLL release their per-thread
// data (exception state, thread-local blocks) when a host thread ends.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      return StartModule(instance) ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
      StopModule();
      return TRUE;
    default:
      return TRUE;
  }
}
