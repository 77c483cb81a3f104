// module_path_posix.cpp: the module's folder on Linux, found by dladdr on an address inside it, and the skin
// folder beside it or in the install's data folder.
#include "ui/layer/module_path.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

// The installed skin folder seen from the installed library's folder (set by the build for its install
// layout; this default fits a library in PREFIX/lib).
#ifndef LUMORA_SKIN_FROM_LIBDIR
#define LUMORA_SKIN_FROM_LIBDIR "../share/lumora/skin"
#endif

namespace {

bool HoldsFile(const std::string& folder, const char* file) { return access((folder + "/" + file).c_str(), R_OK) == 0; }

}  // namespace

std::string InstanceFolder(UIInstance instance) {
  Dl_info info{};
  if (!instance || dladdr(instance, &info) == 0 || !info.dli_fname || !info.dli_fname[0]) return "";
  // A module loaded by a relative name is reported by that name: resolve it to a full path.
  char full[PATH_MAX];
  std::string path = realpath(info.dli_fname, full) ? full : info.dli_fname;
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ChooseSkinFolder(const std::string& moduleFolder, const char* name, const char* skinFile) {
  const std::string beside = moduleFolder + name;
  const std::string installed = moduleFolder + LUMORA_SKIN_FROM_LIBDIR;
  if (!moduleFolder.empty() && !HoldsFile(beside, skinFile) && HoldsFile(installed, skinFile)) return installed;
  return beside;
}
