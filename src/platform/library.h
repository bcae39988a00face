// Shared libraries (DLLs) loaded into the process at run time: how the tools
// and the plugin load the component and find its exports.
#pragma once
#include <string>

#include "platform/win32_code.h"

namespace vmzim::platform {

// A loaded library; null for none. A library is never unloaded: objects of
// it may be released until the process ends.
using LibraryHandle = void*;

// Loads the library at path with its dependencies resolved now. On POSIX
// (dlopen) its symbols stay out of the process's global names (RTLD_LOCAL),
// so they are reached through LibraryExport only; a path without "/" goes
// through the loader's search (run path, LD_LIBRARY_PATH, the system's
// folders). On Windows, LoadLibraryA. Returns 0 and the handle, or a code
// with handle null: LoadLibrary's on Windows, ERROR_MOD_NOT_FOUND on POSIX.
// reason is the loader's own text for the failure (dlerror) when it gave
// one, else empty; Windows gives none.
Win32Code OpenLibrary(const std::string& path, LibraryHandle& handle, std::string& reason);

// The address of the library's export name; null when it has none.
void* LibraryExport(LibraryHandle library, const char* name) noexcept;

// The file of the loaded library (or executable) whose code holds address;
// empty when it cannot be told.
std::string LibraryFileHolding(const void* address);

}  // namespace vmzim::platform
