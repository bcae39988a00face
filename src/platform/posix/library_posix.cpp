/*
 * Loads shared libraries through the dl functions, with every load failure returned as the one
 * code kModNotFound and its detail in reason.
 */
#include <dlfcn.h>

#include "platform/library.h"

namespace vmzim::platform {

Win32Code OpenLibrary(const std::string& path, LibraryHandle& handle, std::string& reason) {
  reason.clear();
  handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle != nullptr) return win32::kSuccess;
  // dlerror clears its message when read, so one call serves both test and copy.
  const char* error = dlerror();
  if (error != nullptr) reason = error;
  return win32::kModNotFound;
}

void* LibraryExport(LibraryHandle library, const char* name) noexcept {
  return dlsym(library, name);
}

std::string LibraryFileHolding(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

}  // namespace vmzim::platform
