// start_posix.cpp: the shared library's load and unload run the application object's start-up and
// shut-down, through a static object whose life lies inside the application object's; the unload also
// releases what the module keeps between calls.
#include "module/app.h"
#include "module/kept_state.h"

namespace {

struct ModuleLifetime {
  // What the constructor sets up registers its own clean-up for the process's end before this object's
  // destruction is registered, so that the destructor runs first.
  ModuleLifetime() {
    PrepareKeptState();
    StartModule(nullptr);
  }
  ~ModuleLifetime() {
    StopModule();
    ReleaseKeptState();
  }
};

ModuleLifetime g_moduleLifetime;

}  // namespace
