// load_posix.cpp: dlopen of liblumora.so (beside the program, else the installed liblumora.so.1) and dlsym of
// its exports.
#include "lumora-host/load.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

std::string DefaultModulePath() {
  char path[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string folder = n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
  folder = folder.substr(0, folder.rfind('/') + 1);
  // A build keeps the library beside the program; an install has it on the system's library path.
  const std::string beside = folder + "liblumora.so";
  return access(beside.c_str(), F_OK) == 0 ? beside : "liblumora.so.1";
}

LoadedModule LoadModule(const std::string& path) {
  LoadedModule module;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    module.error = dlerror();
    return module;
  }
  module.trans = reinterpret_cast<LumoraTransFn>(dlsym(handle, "LumoraTrans"));
  module.transEx = reinterpret_cast<LumoraTransExFn>(dlsym(handle, "LumoraTransEx"));
  module.transUtf8 = reinterpret_cast<LumoraTransExFn>(dlsym(handle, "LumoraTransUtf8"));
  if (!module.trans) module.error = "LumoraTrans not found in " + path;
  Dl_info info{};
  char full[PATH_MAX];
  if (module.trans && dladdr(reinterpret_cast<void*>(module.trans), &info) && info.dli_fname) {
    module.file = realpath(info.dli_fname, full) ? full : info.dli_fname;
  }
  return module;
}
