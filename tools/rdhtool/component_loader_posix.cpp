#include <dlfcn.h>

#include <string>
#include <vector>

#include "component_loader.h"
#include "failure.h"
#include "file_system.h"

#ifndef RDHTOOL_COMPONENT_FILE
#define RDHTOOL_COMPONENT_FILE "libvmzimrdh.so"
#endif

namespace rdhtool {

struct Component::Module {
  void* handle = nullptr;
  std::string path;
  HRESULT (*getClassObject)(REFCLSID, REFIID, LPVOID*) = nullptr;
  BSTR (*allocStringLen)(const OLECHAR*, UINT) = nullptr;
  void (*freeString)(BSTR) = nullptr;
  UINT (*stringLen)(BSTR) = nullptr;
  HRESULT (*getErrorInfo)(ULONG, IErrorInfo**) = nullptr;
};

namespace {

template <typename Function>
void Resolve(void* handle, const char* name, Function& function, const std::string& path) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  if (function == nullptr) {
    throw ToolFailure(ExitCode::Failure, "the component " + path + " does not export " + name);
  }
}

}  // namespace

Component::Component(const std::string& explicitPath) : module_(std::make_unique<Module>()) {
  std::vector<std::string> candidates;
  if (!explicitPath.empty()) {
    candidates.push_back(explicitPath);
  } else {
    const std::string directory = fs::ExecutableDirectory();
    if (!directory.empty()) candidates.push_back(fs::JoinPath(directory, RDHTOOL_COMPONENT_FILE));
    // The plain name: the executable's run path, LD_LIBRARY_PATH, the system.
    candidates.push_back(RDHTOOL_COMPONENT_FILE);
  }
  std::string lastError;
  for (const std::string& candidate : candidates) {
    if (candidate.find('/') != std::string::npos && !fs::Exists(candidate)) {
      lastError = candidate + ": no such file";
      continue;
    }
    // RTLD_LOCAL keeps the module's runtime functions out of the global
    // namespace; the tool reaches them through dlsym only.
    module_->handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module_->handle != nullptr) {
      module_->path = candidate;
      break;
    }
    const char* error = dlerror();
    lastError = error != nullptr ? error : candidate;
  }
  if (module_->handle == nullptr) {
    throw ToolFailure(ExitCode::Failure, "cannot load the component: " + lastError +
                                             " (use --library PATH or RDHTOOL_LIBRARY)");
  }
  const std::string& path = module_->path;
  Resolve(module_->handle, "DllGetClassObject", module_->getClassObject, path);
  Resolve(module_->handle, "SysAllocStringLen", module_->allocStringLen, path);
  Resolve(module_->handle, "SysFreeString", module_->freeString, path);
  Resolve(module_->handle, "SysStringLen", module_->stringLen, path);
  Resolve(module_->handle, "GetErrorInfo", module_->getErrorInfo, path);
}

// The module stays loaded until the process ends: objects of it may still
// be released by static destructors, and unloading buys a tool nothing.
Component::~Component() = default;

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
  BSTR text = module_->allocStringLen(units.data(), static_cast<UINT>(units.size()));
  if (text == nullptr && !units.empty()) throw std::bad_alloc();
  return text;
}

void Component::FreeString(BSTR text) noexcept { module_->freeString(text); }

std::u16string_view Component::View(BSTR text) noexcept {
  if (text == nullptr) return {};
  return std::u16string_view(text, module_->stringLen(text));
}

std::u16string Component::TakeErrorDescription() noexcept {
  IErrorInfo* info = nullptr;
  if (module_->getErrorInfo(0, &info) != S_OK || info == nullptr) return {};
  BSTR description = nullptr;
  std::u16string text;
  if (SUCCEEDED(info->GetDescription(&description)) && description != nullptr) {
    try {
      text.assign(View(description));
    } catch (...) {
      text.clear();
    }
    module_->freeString(description);
  }
  info->Release();
  return text;
}

const std::string& Component::ModulePath() const noexcept { return module_->path; }

}  // namespace rdhtool
