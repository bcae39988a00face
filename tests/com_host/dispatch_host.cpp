/*
 * Builds variants and DISPPARAMS for a late-bound call and frees what comes back from it. The
 * helpers make a variant, DispatchArguments copies its bits and owns it from then on, and
 * DispatchOutcome holds result and exception. A BSTR variant may go into one list only, since the
 * list's destructor clears it.
 */
#include "dispatch_host.h"

VARIANT LongArg(LONG value) { return TypedArg(VT_I4, value); }

VARIANT TextArg(std::u16string_view text) {
  VARIANT v;
  Component().VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = Component().SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                                            static_cast<UINT>(text.size()));
  return v;
}

VARIANT TypedArg(VARTYPE vt, LONGLONG bits) {
  VARIANT v;
  Component().VariantInit(&v);
  v.vt = vt;
  // llVal fills eight bytes of the union, so a smaller type reads the low bytes on a little-endian
  // machine: 200 as VT_UI1 gives 200.
  v.llVal = bits;
  return v;
}

VARIANT ByRefArg(VARTYPE vt, void* target) {
  VARIANT v;
  Component().VariantInit(&v);
  v.vt = static_cast<VARTYPE>(vt | VT_BYREF);
  v.byref = target;
  return v;
}

VARIANT OmittedArg() {
  VARIANT v;
  Component().VariantInit(&v);
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}

DispatchArguments::DispatchArguments(std::span<const VARIANT> positional,
                                     std::span<const std::pair<DISPID, VARIANT>> named) {
  for (const auto& [id, value] : named) {
    names_.push_back(id);
    values_.push_back(value);
  }
  // Authenticate(id, pw) becomes rgvarg {pw, id}. A property put becomes {value, name} with
  // cNamedArgs 1, because the named values have to match names_ index by index from the front.
  for (auto it = std::rbegin(positional); it != std::rend(positional); ++it) values_.push_back(*it);
  params_.rgvarg = values_.empty() ? nullptr : values_.data();
  params_.rgdispidNamedArgs = names_.empty() ? nullptr : names_.data();
  params_.cArgs = static_cast<UINT>(values_.size());
  params_.cNamedArgs = static_cast<UINT>(names_.size());
}

DispatchArguments::~DispatchArguments() {
  for (VARIANT& v : values_) Component().VariantClear(&v);
}

DispatchOutcome::DispatchOutcome() { Component().VariantInit(&result); }

DispatchOutcome::~DispatchOutcome() {
  Component().VariantClear(&result);
  Component().SysFreeString(exception.bstrSource);
  Component().SysFreeString(exception.bstrDescription);
  Component().SysFreeString(exception.bstrHelpFile);
}

DISPID MemberId(IDispatch* object, std::u16string_view name) {
  std::u16string text(name);
  LPOLESTR names[] = {reinterpret_cast<LPOLESTR>(text.data())};
  DISPID id = DISPID_UNKNOWN;
  object->GetIDsOfNames(GUID_NULL, names, 1, 0x0409, &id);
  return id;
}
