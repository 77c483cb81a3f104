// app_layer_probe.cpp: the application layer of the shell probe DLL: CWinApp as the module has it
// (module/app_layer.cpp) and the kept state's set-up and release (module/kept_state.cpp), each of their steps
// reported to the loading program, which exports RecordShellEvent; and the module instance the shell kept, for
// the program to compare.
#include <windows.h>

#include "module/app.h"
#include "module/kept_state.h"
#include "host/module_instance.h"

namespace {

void Record(const char* event) {
  using RecordFunction = void (*)(const char*);
  const auto record = reinterpret_cast<RecordFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(nullptr), "RecordShellEvent")));
  if (record) record(event);
}

}  // namespace

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName ? appName : "Lumora") { Record("construct"); }

CWinApp::~CWinApp() { Record("destroy"); }

bool CWinApp::InitInstance() {
  Record("InitInstance");
  return true;
}

int CWinApp::ExitInstance() {
  Record("ExitInstance");
  return 0;
}

void PrepareKeptState() { Record("PrepareKeptState"); }

void ReleaseKeptState() { Record("ReleaseKeptState"); }

extern "C" __declspec(dllexport) void* ProbeModuleInstance() { return ModuleInstanceHandle(); }
