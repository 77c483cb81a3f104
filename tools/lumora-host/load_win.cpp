// load_win.cpp: LoadLibraryA of Lumora.dll (beside the program, else in the folder above it, as the kit has it)
// and GetProcAddress of its exports by their plain names.
#include "lumora-host/load.h"

#include <windows.h>

std::string DefaultModulePath() {
  char path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, n < MAX_PATH ? n : 0);
  folder = folder.substr(0, folder.rfind('\\') + 1);
  // A build keeps the DLL beside the program; the Windows kit has the program in bin\ below the DLL.
  const std::string beside = folder + "Lumora.dll";
  return GetFileAttributesA(beside.c_str()) != INVALID_FILE_ATTRIBUTES ? beside : folder + "..\\Lumora.dll";
}

LoadedModule LoadModule(const std::string& path) {
  LoadedModule module;
  const HMODULE handle = LoadLibraryA(path.c_str());
  if (!handle) {
    module.error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return module;
  }
  module.trans = reinterpret_cast<LumoraTransFn>(reinterpret_cast<void*>(GetProcAddress(handle, "LumoraTrans")));
  module.transEx =
      reinterpret_cast<LumoraTransExFn>(reinterpret_cast<void*>(GetProcAddress(handle, "LumoraTransEx")));
  module.transUtf8 =
      reinterpret_cast<LumoraTransExFn>(reinterpret_cast<void*>(GetProcAddress(handle, "LumoraTransUtf8")));
  module.transW = reinterpret_cast<LumoraTransWFn>(reinterpret_cast<void*>(GetProcAddress(handle, "LumoraTransW")));
  if (!module.trans) module.error = "LumoraTrans not found in " + path;
  char file[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameA(handle, file, MAX_PATH);
  if (n > 0 && n < MAX_PATH) module.file.assign(file, n);
  return module;
}
