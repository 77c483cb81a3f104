// module_path.h: the folder of the module's file, one file per platform (module_path_posix.cpp
// over dladdr, module_path_win.cpp over the DLL's instance handle); the instance is host/module_instance.h's.
#pragma once

#include <string>

#include "ui/layer/ui_defs.h"

// The folder of the instance's file, ending with the path separator ("" when unknown).
std::string InstanceFolder(UIInstance instance);

// The skin folder: `name` beside the module when it holds `skinFile`; on Linux else the installed skin folder
// (share/lumora/skin of the install the module belongs to) when that holds it; else `name` beside the module.
std::string ChooseSkinFolder(const std::string& moduleFolder, const char* name, const char* skinFile);
