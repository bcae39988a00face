/*
 * Loads a library, looks up its exports and finds the file of the loaded module that contains an
 * address, without adding a reference to that module.
 */
#include <windows.h>

#include "platform/library.h"

namespace vmzim::platform {

Win32Code OpenLibrary(const std::string& path, LibraryHandle& handle, std::string& reason) {
  reason.clear();
  // Paths are the narrow text of the command line, as the component takes them.
  const HMODULE module = LoadLibraryA(path.c_str());
  handle = module;
  if (module != nullptr) return win32::kSuccess;
  // A null module with a last error of 0 is still reported, as kModNotFound.
  const DWORD code = GetLastError();
  return code != 0 ? static_cast<Win32Code>(code) : win32::kModNotFound;
}

void* LibraryExport(LibraryHandle library, const char* name) noexcept {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

std::string LibraryFileHolding(const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCSTR>(address), &module)) {
    return {};
  }
  char path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameA(module, path, MAX_PATH + 1);
  // A cut path returns the full buffer size, 261, so 260 characters still count as whole.
  if (n == 0 || n > MAX_PATH) return {};
  return std::string(path, n);
}

}  // namespace vmzim::platform
