// Opening the component's shared library so that its COM runtime functions
// stay out of the host's global names (Gwenhywfar's programs see none of
// them); the plugin reaches them through LibraryExport only.
#include <vector>

#include "component.h"
#include "platform/library.h"
#include "platform/path.h"
#include "token_failure.h"

namespace vmzim::gwen {
namespace {

template <typename Function>
void Resolve(platform::LibraryHandle handle, const char* name, Function& function,
             const std::string& path) {
  function = reinterpret_cast<Function>(platform::LibraryExport(handle, name));
  if (function == nullptr) {
    throw TokenFailure(GWEN_ERROR_COULD_NOT_LOAD,
                       "the component " + path + " does not export " + name);
  }
}

}  // namespace

std::string Component::OwnFolder() {
  const std::string module =
      platform::LibraryFileHolding(reinterpret_cast<const void*>(&Component::OwnFolder));
  return module.empty() ? "." : platform::FolderOf(module);
}

Component Component::Load(const std::vector<std::string>& paths) {
  std::string lastError = "no path";
  for (const std::string& path : paths) {
    // Never closed: media of it may be released until the process ends.
    platform::LibraryHandle handle = nullptr;
    std::string reason;
    if (platform::OpenLibrary(path, handle, reason) != 0) {
      lastError = !reason.empty() ? reason : path;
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
