// module_path_posix.cpp: the module's folder on Linux, found by dladdr on an address inside it.
#include "ui/layer/module_path.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

std::string InstanceFolder(UIInstance instance) {
  Dl_info info{};
  if (!instance || dladdr(instance, &info) == 0 || !info.dli_fname || !info.dli_fname[0]) return "";
  // A module loaded by a relative name is reported by that name: resolve it to a full path.
  char full[PATH_MAX];
  std::string path = realpath(info.dli_fname, full) ? full : info.dli_fname;
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
