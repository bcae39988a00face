#include <windows.h>

#include <string>
#include <vector>

#include "component_loader.h"
#include "failure.h"
#include "file_system.h"

#ifndef RDHTOOL_COMPONENT_FILE
#define RDHTOOL_COMPONENT_FILE "vmzimrdh.dll"
#endif

namespace rdhtool {

struct Component::Module {
  HMODULE handle = nullptr;
  bool comInitialized = false;
  std::string path;
  HRESULT(STDAPICALLTYPE* getClassObject)(REFCLSID, REFIID, LPVOID*) = nullptr;
};

Component::Component(const std::string& explicitPath) : module_(std::make_unique<Module>()) {
  module_->comInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  std::vector<std::string> candidates;
  if (!explicitPath.empty()) {
    candidates.push_back(explicitPath);
  } else {
    const std::string directory = fs::ExecutableDirectory();
    if (!directory.empty()) candidates.push_back(fs::JoinPath(directory, RDHTOOL_COMPONENT_FILE));
    candidates.push_back(RDHTOOL_COMPONENT_FILE);
  }
  DWORD lastError = 0;
  for (const std::string& candidate : candidates) {
    // Paths are the narrow text of the command line (see file_system_win32.cpp).
    module_->handle = LoadLibraryA(candidate.c_str());
    if (module_->handle != nullptr) {
      module_->path = candidate;
      break;
    }
    lastError = GetLastError();
  }
  if (module_->handle == nullptr) {
    throw ToolFailure(ExitCode::Failure, "cannot load the component " +
                                             std::string(RDHTOOL_COMPONENT_FILE) + " (error " +
                                             std::to_string(lastError) +
                                             "; use --library PATH or RDHTOOL_LIBRARY)");
  }
  module_->getClassObject = reinterpret_cast<decltype(module_->getClassObject)>(
      reinterpret_cast<void*>(GetProcAddress(module_->handle, "DllGetClassObject")));
  if (module_->getClassObject == nullptr) {
    throw ToolFailure(ExitCode::Failure,
                      "the component " + module_->path + " does not export DllGetClassObject");
  }
}

// The module stays loaded until the process ends; COM is left as it was found.
Component::~Component() {
  if (module_->comInitialized) CoUninitialize();
}

IZIMSecurity2* Component::CreateMedium() {
  IClassFactory* factory = nullptr;
  HRESULT hr = module_->getClassObject(CLSID_ZIMSecurityRDH, IID_IClassFactory,
                                       reinterpret_cast<void**>(&factory));
  if (FAILED(hr) || factory == nullptr) {
    throw ComponentFailure("DllGetClassObject", FAILED(hr) ? hr : E_POINTER, TakeErrorDescription());
  }
  IZIMSecurity2* medium = nullptr;
  hr = factory->CreateInstance(nullptr, IID_IZIMSecurity2, reinterpret_cast<void**>(&medium));
  factory->Release();
  if (FAILED(hr) || medium == nullptr) {
    throw ComponentFailure("CreateInstance", FAILED(hr) ? hr : E_POINTER, TakeErrorDescription());
  }
  return medium;
}

BSTR Component::AllocString(std::u16string_view units) {
  BSTR text = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(units.data()),
                                static_cast<UINT>(units.size()));
  if (text == nullptr && !units.empty()) throw std::bad_alloc();
  return text;
}

void Component::FreeString(BSTR text) noexcept { SysFreeString(text); }

std::u16string_view Component::View(BSTR text) noexcept {
  if (text == nullptr) return {};
  return std::u16string_view(reinterpret_cast<const char16_t*>(text), SysStringLen(text));
}

std::u16string Component::TakeErrorDescription() noexcept {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || info == nullptr) return {};
  BSTR description = nullptr;
  std::u16string text;
  if (SUCCEEDED(info->GetDescription(&description)) && description != nullptr) {
    try {
      text.assign(View(description));
    } catch (...) {
      text.clear();
    }
    SysFreeString(description);
  }
  info->Release();
  return text;
}

const std::string& Component::ModulePath() const noexcept { return module_->path; }

}  // namespace rdhtool
