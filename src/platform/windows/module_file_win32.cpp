#include "platform/module_file.h"

#include <windows.h>

namespace vmzim::platform {
namespace {

// The module that holds this function: the DLL when the component is one,
// otherwise the program it is linked into.
HMODULE ThisModule() noexcept {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCSTR>(&ThisModule), &module)) {
    return nullptr;
  }
  return module;
}

}  // namespace

std::string ModuleFilePath() {
  char path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameA(ThisModule(), path, MAX_PATH);
  // A path cut to the buffer is no path at all.
  if (n == 0 || n >= MAX_PATH) return std::string();
  return std::string(path, n);
}

std::size_t LoadModuleString(unsigned id, char* buffer, std::size_t size) noexcept {
  if (buffer == nullptr || size == 0) return 0;
  buffer[0] = '\0';
  const int limit = size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(size);
  const int n = LoadStringA(ThisModule(), id, buffer, limit);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace vmzim::platform
