#include <windows.h>

#include <string>

#include "component_loader.h"
#include "failure.h"

namespace rdhtool {

struct Component::Module {
  HMODULE handle = nullptr;
  bool comInitialized = false;
  HRESULT(STDAPICALLTYPE* getClassObject)(REFCLSID, REFIID, LPVOID*) = nullptr;
};

Component::Component(const std::string& explicitPath) : module_(std::make_unique<Module>()) {
  module_->comInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  // Without a path the registered class is used, as by any Windows host.
  if (explicitPath.empty()) return;
  // Paths are the narrow text of the command line (see file_system_win32.cpp).
  module_->handle = LoadLibraryA(explicitPath.c_str());
  if (module_->handle == nullptr) {
    throw ToolFailure(ExitCode::Failure, "cannot load the component " + explicitPath + " (error " +
                                             std::to_string(GetLastError()) + ")");
  }
  modulePath_ = explicitPath;
  module_->getClassObject = reinterpret_cast<decltype(module_->getClassObject)>(
      reinterpret_cast<void*>(GetProcAddress(module_->handle, "DllGetClassObject")));
  if (module_->getClassObject == nullptr) {
    throw ToolFailure(ExitCode::Failure,
                      "the component " + modulePath_ + " does not export DllGetClassObject");
  }
}

// The module stays loaded until the process ends; COM is left as it was found.
Component::~Component() {
  if (module_->comInitialized) CoUninitialize();
}

HRESULT Component::GetClassObject(REFCLSID clsid, REFIID iid, void** object) noexcept {
  return module_->getClassObject(clsid, iid, object);
}

const char* Component::DefaultSource() noexcept { return "the class\nregistered with regsvr32"; }

HRESULT Component::CreateObject(REFIID iid, void** object, const char*& step) noexcept {
  if (module_->handle != nullptr) return CreateThroughFactory(iid, object, step);
  step = "CoCreateInstance";
  const HRESULT hr =
      CoCreateInstance(CLSID_ZIMSecurityRDH, nullptr, CLSCTX_INPROC_SERVER, iid, object);
  if (hr == REGDB_E_CLASSNOTREG) {
    step =
        "CoCreateInstance (vmzimrdh.dll is not registered: regsvr32 vmzimrdh.dll, or use "
        "--library PATH or RDHTOOL_LIBRARY)";
  }
  return hr;
}

BSTR Component::AllocStringOrNull(std::u16string_view units) noexcept {
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(units.data()),
                           static_cast<UINT>(units.size()));
}

void Component::FreeString(BSTR text) noexcept { SysFreeString(text); }

std::u16string_view Component::View(BSTR text) noexcept {
  if (text == nullptr) return {};
  return std::u16string_view(reinterpret_cast<const char16_t*>(text), SysStringLen(text));
}

HRESULT Component::GetErrorInfo(IErrorInfo** info) noexcept { return ::GetErrorInfo(0, info); }

}  // namespace rdhtool
