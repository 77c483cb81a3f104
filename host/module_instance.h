// module_instance.h: the module's own instance handle, kept in one place for every layer that needs it
// (module_instance_posix.cpp / module_instance_win.cpp).
#pragma once

// Keeps the handle the module's entry point was given (the DLL's HINSTANCE; ignored on Linux).
void KeepModuleInstance(void* instance);

// The module's own instance: on Windows the kept HINSTANCE (nullptr before the entry point ran, which
// the system reads as the executable); on Linux an address inside the module, for dladdr.
void* ModuleInstanceHandle();
