#include "component.h"

#include <cstdlib>

namespace vmzim::gwen {

#ifndef VMZIM_INSTALLED_COMPONENT
#define VMZIM_INSTALLED_COMPONENT "libvmzimrdh.so.1"
#endif

Component& Component::Loaded() {
  static Component component = [] {
    const char* configured = std::getenv("VMZIMRDH_LIBRARY");
    if (configured != nullptr && *configured != '\0') return Load(configured);
    return Load(VMZIM_INSTALLED_COMPONENT);
  }();
  return component;
}

IZIMSecurity2* Component::CreateMedium(HRESULT& hr) noexcept {
  IClassFactory* factory = nullptr;
  hr = entries_.getClassObject(CLSID_ZIMSecurityRDH, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return nullptr;
  IZIMSecurity2* medium = nullptr;
  hr = factory->CreateInstance(nullptr, IID_IZIMSecurity2, reinterpret_cast<void**>(&medium));
  factory->Release();
  return SUCCEEDED(hr) ? medium : nullptr;
}

BSTR Component::AllocString(std::u16string_view units) noexcept {
  return entries_.allocStringLen(units.data(), static_cast<UINT>(units.size()));
}

void Component::FreeString(BSTR text) noexcept { entries_.freeString(text); }

std::u16string_view Component::View(BSTR text) noexcept {
  if (text == nullptr) return {};
  return std::u16string_view(text, entries_.stringLen(text));
}

std::u16string Component::TakeErrorDescription() noexcept {
  IErrorInfo* info = nullptr;
  if (entries_.getErrorInfo(0, &info) != S_OK || info == nullptr) return {};
  BSTR description = nullptr;
  std::u16string text;
  if (SUCCEEDED(info->GetDescription(&description))) {
    try {
      text = View(description);
    } catch (...) {
      text.clear();
    }
  }
  FreeString(description);
  info->Release();
  return text;
}

}  // namespace vmzim::gwen
