// module_instance_win.cpp: the DLL's instance handle, kept when the loader starts the module.
#include "host/module_instance.h"

namespace {

void* g_moduleInstance = nullptr;

}  // namespace

void KeepModuleInstance(void* instance) { g_moduleInstance = instance; }

void* ModuleInstanceHandle() { return g_moduleInstance; }
