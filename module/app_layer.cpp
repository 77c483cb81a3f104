// app_layer.cpp: the application layer's base object, CWinApp: its name and its default start-up and shut-down.
#include "module/app.h"

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName ? appName : "Lumora") {}

CWinApp::~CWinApp() = default;

bool CWinApp::InitInstance() { return true; }

int CWinApp::ExitInstance() { return 0; }
