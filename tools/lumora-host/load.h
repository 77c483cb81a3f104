// load.h: loading the module at run time as an integrator's program would (load_posix.cpp / load_win.cpp).
#pragma once

#include <cstddef>
#include <string>

#include "lumora.h"

using LumoraTransFn = const char*(LUMORA_CALL*)(const char*, const char*, char*);
using LumoraTransExFn = const char*(LUMORA_CALL*)(const char*, const char*, char*, size_t);
using LumoraTransWFn = const wchar_t*(LUMORA_CALL*)(const wchar_t*, const wchar_t*, wchar_t*, size_t);

struct LoadedModule {
  LumoraTransFn trans = nullptr;
  LumoraTransExFn transEx = nullptr;
  LumoraTransExFn transUtf8 = nullptr;  // LumoraTransUtf8, of the same type as LumoraTransEx
  LumoraTransWFn transW = nullptr;      // the DLL's only
  std::string file;   // the file the system loaded, with its folder
  std::string error;  // why loading failed
};

// The module's default file: beside this program's executable.
std::string DefaultModulePath();

// Loads the module file and finds its exports by name.
LoadedModule LoadModule(const std::string& path);
