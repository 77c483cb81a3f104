// start_posix.cpp: the shared library's load and unload run the application object's start-up
// and shut-down.
#include "module/app.h"

namespace {
__attribute__((constructor)) void LoadModule() { StartModule(nullptr); }
__attribute__((destructor)) void UnloadModule() { StopModule(); }
}  // namespace
