// module_instance_win.h: the module's own instance handle, which the Windows module shell keeps.
#pragma once

#include <windows.h>

// The DLL's instance (its HINSTANCE from the loader), not the host executable's.
HINSTANCE ModuleInstance();
