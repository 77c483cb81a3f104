// module_instance_posix.cpp: on Linux the module is found by an address inside it, so nothing is kept.
#include "host/module_instance.h"

namespace {

// An object of this file: its address lies inside whatever module the code is linked into.
const char kModuleMarker = 0;

}  // namespace

void KeepModuleInstance(void*) {}

void* ModuleInstanceHandle() { return const_cast<char*>(&kModuleMarker); }
