/*
 * Looks up the ProgID of a class through COM; the registering counterpart stores nothing here and
 * reports success.
 */
#include "platform/prog_id.h"

#include <objbase.h>

namespace platform {

bool ProgIdFromClassId(REFCLSID classId, std::u16string& progId) noexcept {
  LPOLESTR text = nullptr;
  if (FAILED(ProgIDFromCLSID(classId, &text)) || text == nullptr) return false;
  bool copied = true;
  try {
    progId.assign(reinterpret_cast<const char16_t*>(text));
  } catch (...) {
    copied = false;
  }
  // The string was allocated by COM for the caller, so it is freed even when the copy threw.
  CoTaskMemFree(text);
  return copied;
}

Win32Code RegisterClassProgId(REFCLSID /*classId*/, std::u16string /*progId*/) noexcept {
  return win32::kSuccess;
}

}  // namespace platform
