/*
 * Asks COM for a class's ProgID and copies it into the caller's string; registering does nothing
 * here.
 */
#include "com_runtime/prog_id.h"

#include <objbase.h>

#include "com_runtime/windows/co_task_mem.h"

namespace vmzim::com_runtime {

bool ProgIdFromClassId(REFCLSID classId, std::u16string& progId) noexcept {
  // Frees the text COM allocated on each return, also when the copy throws.
  CoTaskMem<OLECHAR> text;
  if (FAILED(ProgIDFromCLSID(classId, text.Put())) || text.Get() == nullptr) return false;
  try {
    progId.assign(reinterpret_cast<const char16_t*>(text.Get()));
  } catch (...) {
    return false;  // out of memory
  }
  return true;
}

platform::Win32Code RegisterClassProgId(REFCLSID /*classId*/, std::u16string /*progId*/) noexcept {
  return platform::win32::kSuccess;
}

}  // namespace vmzim::com_runtime
