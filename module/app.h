// app.h: the module's one application object on a small application layer of our own: the base
// CWinApp with its InitInstance / ExitInstance, run by the module's start-up and shut-down.
#pragma once

class CWinApp {
 public:
  explicit CWinApp(const char* appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // Runs once at load; a false answer makes the load fail.
  virtual bool InitInstance();
  // Runs once at unload; its answer is the module's exit code and is not used.
  virtual int ExitInstance();

  const char* appName() const { return m_pszAppName; }

 private:
  const char* m_pszAppName;
};

class CLumoraApp : public CWinApp {
 public:
  CLumoraApp();
  bool InitInstance() override;
};

// The module's start-up and shut-down (start_win.cpp: DllMain; start_posix.cpp: the library's
// constructor and destructor). `instance` is the module's own instance handle.
bool StartModule(void* instance);
void StopModule();
