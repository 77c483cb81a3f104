// start_win.cpp: the DLL's entry point runs the application object's start-up at process attach
// (with the DLL's own instance handle) and its shut-down at process detach; an unload by FreeLibrary also
// releases what the module keeps between calls.
#include <windows.h>

#include "module/app.h"
#include "module/kept_state.h"

// The C++ runtime linked statically into the DLL sets a block aside at load for exceptions thrown when memory
// runs out; this frees it (its one entry for memory checkers). Every unload would leave it behind.
namespace __gnu_cxx {
void __freeres() noexcept;
}

// Thread notifications are left on: the C and C++ runtimes linked into the DLL release their per-thread
// data (exception state, thread-local blocks) when a host thread ends.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      PrepareKeptState();
      return StartModule(instance) ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
      StopModule();
      // FreeLibrary gives no `reserved`. At the process's end the other threads are already gone, perhaps
      // holding a lock of the heap or of a library, and the system takes everything back: nothing is freed.
      if (!reserved) {
        ReleaseKeptState();
        __gnu_cxx::__freeres();
      }
      return TRUE;
    default:
      return TRUE;
  }
}
