// app.cpp: the module's one static application object and the start-up and shut-down that run it (the base
// CWinApp is in app_layer.cpp).
#include "module/app.h"

#include "host/module_instance.h"

CLumoraApp::CLumoraApp() : CWinApp(nullptr) {}

bool CLumoraApp::InitInstance() {
  CWinApp::InitInstance();
  return true;  // the module's work happens inside the exported call
}

// The one application object, constructed during static initialisation before start-up runs, and
// destroyed after shut-down: it is initialised ahead of the module's other static objects.
__attribute__((init_priority(101))) CLumoraApp theApp;

bool StartModule(void* instance) {
  KeepModuleInstance(instance);
  return theApp.InitInstance();
}

void StopModule() { theApp.ExitInstance(); }
