// app.cpp: the application layer and the module's one static application object.
#include "module/app.h"

namespace {
void* g_moduleInstance = nullptr;
}

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName ? appName : "Lumora") {}

CWinApp::~CWinApp() = default;

bool CWinApp::InitInstance() { return true; }

int CWinApp::ExitInstance() { return 0; }

CLumoraApp::CLumoraApp() : CWinApp(nullptr) {}

bool CLumoraApp::InitInstance() {
  CWinApp::InitInstance();
  return true;  // the module's work happens inside the exported call
}

// The one application object, constructed during static initialisation, before start-up runs.
CLumoraApp theApp;

bool StartModule(void* instance) {
  g_moduleInstance = instance;
  return theApp.InitInstance();
}

void StopModule() { theApp.ExitInstance(); }

void* ModuleInstanceHandleOfApp() { return g_moduleInstance; }
