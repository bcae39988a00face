#include "platform/prog_id.h"

#include <objbase.h>

namespace platform {

bool ProgIdFromClassId(REFCLSID classId, std::u16string& progId) {
  LPOLESTR text = nullptr;
  if (FAILED(ProgIDFromCLSID(classId, &text)) || text == nullptr) return false;
  progId.assign(reinterpret_cast<const char16_t*>(text));
  CoTaskMemFree(text);
  return true;
}

void RegisterClassProgId(REFCLSID /*classId*/, std::u16string /*progId*/) {}

}  // namespace platform
