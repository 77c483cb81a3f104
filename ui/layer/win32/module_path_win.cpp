// module_path_win.cpp: the module's folder on Windows, from the DLL's own instance handle; the skin folder is
// always the one beside the DLL. The path is in the ANSI code page, as the C runtime's fopen that reads the
// skin takes it.
#include "ui/layer/module_path.h"

#include <windows.h>

std::string InstanceFolder(UIInstance instance) {
  char path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameA(static_cast<HMODULE>(instance), path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return "";
  std::string folder(path, n);
  const std::size_t slash = folder.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

std::string ChooseSkinFolder(const std::string& moduleFolder, const char* name, const char*) {
  return moduleFolder + name;
}
