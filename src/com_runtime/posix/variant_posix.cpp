// VARIANT handling without an OLE runtime, as VariantInit and VariantClear
// do it on Windows, for the variant types this runtime knows (no SAFEARRAY,
// no records).
#include "com_runtime/com_types.h"

namespace {

constexpr VARTYPE kClsidType = 72;  // VT_CLSID, valid in a variant only by reference

// Windows' rule for the types VariantClear accepts: a base type below
// VT_VOID (except 15) or VT_RECORD or VT_CLSID, optionally VT_BYREF or
// VT_ARRAY, where VT_EMPTY and VT_NULL take neither modifier.
bool IsVariantType(VARTYPE vt) {
  const VARTYPE modifiers = vt & static_cast<VARTYPE>(~VT_TYPEMASK);
  const VARTYPE base = vt & VT_TYPEMASK;
  if ((modifiers & (VT_VECTOR | VT_RESERVED)) != 0) return false;
  if (base >= VT_VOID && base != VT_RECORD && base != kClsidType) return false;
  if ((modifiers & (VT_BYREF | VT_ARRAY)) != 0 && base <= VT_NULL) return false;
  return base != 15;
}

}  // namespace

extern "C" {

void VariantInit(VARIANTARG* pvarg) {
  if (pvarg != nullptr) pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* pvarg) {
  if (pvarg == nullptr) return E_INVALIDARG;
  const VARTYPE vt = pvarg->vt;
  if (!IsVariantType(vt)) return DISP_E_BADVARTYPE;
  if ((vt & VT_BYREF) == 0) {
    if ((vt & VT_ARRAY) != 0 || vt == VT_RECORD) return DISP_E_BADVARTYPE;
    if (vt == VT_BSTR) {
      SysFreeString(pvarg->bstrVal);
    } else if (vt == VT_UNKNOWN && pvarg->punkVal != nullptr) {
      pvarg->punkVal->Release();
    } else if (vt == VT_DISPATCH && pvarg->pdispVal != nullptr) {
      pvarg->pdispVal->Release();
    }
  }
  pvarg->vt = VT_EMPTY;
  return S_OK;
}

}  // extern "C"
