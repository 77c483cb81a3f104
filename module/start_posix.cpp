// start_posix.cpp: the shared library's load and unload run the application object's start-up and
// shut-down, through a static object whose life lies inside the application object's.
#include "module/app.h"

namespace {

struct ModuleLifetime {
  ModuleLifetime() { StartModule(nullptr); }
  ~ModuleLifetime() { StopModule(); }
};

ModuleLifetime g_moduleLifetime;

}  // namespace
