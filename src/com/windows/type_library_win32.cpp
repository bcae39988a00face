#include "support/com_ptr.h"
#include "com/type_library.h"

namespace vmzim::com {

HRESULT LoadSecurity3TypeInfo(LCID lcid, ITypeInfo** typeInfo) noexcept {
  if (typeInfo == nullptr) return E_POINTER;
  *typeInfo = nullptr;
  support::ComPtr<ITypeLib> library;
  HRESULT hr = LoadRegTypeLib(LIBID_vmZIMRDH, 1, 0, lcid, library.Put());
  // The library exists in one locale only; a caller of another locale (a
  // script host on a German system passes 0x0407) still gets it.
  if (hr == TYPE_E_LIBNOTREGISTERED && lcid != kLibraryLocale) {
    hr = LoadRegTypeLib(LIBID_vmZIMRDH, 1, 0, kLibraryLocale, library.Put());
  }
  if (FAILED(hr)) return hr;
  return library->GetTypeInfoOfGuid(IID_IZIMSecurity3, typeInfo);
}

}  // namespace vmzim::com
