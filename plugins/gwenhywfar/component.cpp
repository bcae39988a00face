/*
 * Chooses where to look for the component library and wraps its exported functions for the plugin.
 * Loaded passes the Candidates list to Load, which fills entries_, and the other methods call
 * through those pointers. Failures after loading come back as an HRESULT, a null or an empty
 * string, since these methods are noexcept.
 */
#include "component.h"

#include <cstdlib>
#include <vector>

namespace vmzim::gwen {

#ifndef VMZIM_INSTALLED_COMPONENT
#define VMZIM_INSTALLED_COMPONENT "libvmzimrdh.so.1"
#endif
#ifndef VMZIM_COMPONENT_FROM_PLUGIN
#define VMZIM_COMPONENT_FROM_PLUGIN ""
#endif

std::vector<std::string> Component::Candidates() {
  const char* configured = std::getenv("VMZIMRDH_LIBRARY");
  // A configured path is the sole candidate, so if it fails to load, the installed library is not
  // tried.
  if (configured != nullptr && *configured != '\0') return {configured};
  std::vector<std::string> candidates;
  // Installed: the library folder seen from the plugin's folder, which a
  // moved or other prefix keeps; then the configured prefix's; then the
  // dynamic loader's search by the library's name.
  const std::string fromPlugin = VMZIM_COMPONENT_FROM_PLUGIN;
  if (!fromPlugin.empty()) candidates.push_back(OwnFolder() + "/" + fromPlugin);
  candidates.push_back(VMZIM_INSTALLED_COMPONENT);
  candidates.push_back("libvmzimrdh.so.1");
  return candidates;
}

Component& Component::Loaded() {
  // If Load throws, the static stays uninitialised and the next call tries again.
  static Component component = Load(Candidates());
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
  // The view borrows the BSTR's memory and ends with FreeString; the stored length keeps embedded
  // nulls.
  return std::u16string_view(text, entries_.stringLen(text));
}

std::u16string Component::TakeErrorDescription() noexcept {
  IErrorInfo* info = nullptr;
  // S_FALSE means no error information, yet SUCCEEDED would accept it.
  if (entries_.getErrorInfo(0, &info) != S_OK || info == nullptr) return {};
  BSTR description = nullptr;
  std::u16string text;
  if (SUCCEEDED(info->GetDescription(&description))) {
    // The copy may throw on allocation, which would end the process in this noexcept method.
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
