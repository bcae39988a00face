// Opening the component's shared library: dlopen with RTLD_LOCAL, so that its
// COM runtime functions stay out of the host's global names (Gwenhywfar's
// programs see none of them); the plugin reaches them through dlsym only.
#include <dlfcn.h>

#include <vector>

#include "component.h"
#include "token_failure.h"

namespace vmzim::gwen {
namespace {

template <typename Function>
void Resolve(void* handle, const char* name, Function& function, const std::string& path) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  if (function == nullptr) {
    throw TokenFailure(GWEN_ERROR_COULD_NOT_LOAD,
                       "the component " + path + " does not export " + name);
  }
}

}  // namespace

std::string Component::OwnFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&Component::OwnFolder), &info) == 0 ||
      info.dli_fname == nullptr) {
    return ".";
  }
  const std::string module = info.dli_fname;
  const std::size_t slash = module.rfind('/');
  return slash == std::string::npos ? "." : module.substr(0, slash);
}

Component Component::Load(const std::vector<std::string>& paths) {
  std::string lastError = "no path";
  for (const std::string& path : paths) {
    // Never closed: media of it may be released until the process ends.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* error = dlerror();
      lastError = error != nullptr ? error : path;
      continue;
    }
    Entries entries;
    Resolve(handle, "DllGetClassObject", entries.getClassObject, path);
    Resolve(handle, "SysAllocStringLen", entries.allocStringLen, path);
    Resolve(handle, "SysFreeString", entries.freeString, path);
    Resolve(handle, "SysStringLen", entries.stringLen, path);
    Resolve(handle, "GetErrorInfo", entries.getErrorInfo, path);
    return Component(path, entries);
  }
  throw TokenFailure(GWEN_ERROR_COULD_NOT_LOAD, "cannot load the component: " + lastError +
                                                    " (VMZIMRDH_LIBRARY names its path)");
}

}  // namespace vmzim::gwen
