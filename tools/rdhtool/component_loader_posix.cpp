/*
 * Binds Component to a shared library on POSIX. The constructor tries the candidates in order,
 * keeps the first that loads, and resolves the five entry points into Module. The other methods
 * then call through those pointers without checking them, because a constructor that could not
 * fill one has thrown. Objects are made through the module's own class factory.
 */
#include <string>

#include "component_loader.h"
#include "failure.h"
#include "platform/library.h"
#include "platform/path.h"

#ifndef RDHTOOL_COMPONENT_FILE
#define RDHTOOL_COMPONENT_FILE "libvmzimrdh.so.1"
#endif

namespace rdhtool {

struct Component::Module {
  vmzim::platform::LibraryHandle handle = nullptr;
  HRESULT (*getClassObject)(REFCLSID, REFIID, LPVOID*) = nullptr;
  BSTR (*allocStringLen)(const OLECHAR*, UINT) = nullptr;
  void (*freeString)(BSTR) = nullptr;
  UINT (*stringLen)(BSTR) = nullptr;
  HRESULT (*getErrorInfo)(ULONG, IErrorInfo**) = nullptr;
};

namespace {

template <typename Function>
void Resolve(vmzim::platform::LibraryHandle handle, const char* name, Function& function,
             const std::string& path) {
  // The type of the field passed in decides the cast, so each pointer in Module must be declared
  // with the exact signature of the export it receives.
  function = reinterpret_cast<Function>(vmzim::platform::LibraryExport(handle, name));
  if (function == nullptr) {
    throw ToolFailure(ExitCode::Failure, "the component " + path + " does not export " + name);
  }
}

}  // namespace

Component::Component(const std::string& explicitPath) : module_(std::make_unique<Module>()) {
  std::string lastError;
  // The plain name, tried last, goes through the executable's run path,
  // LD_LIBRARY_PATH and the system's directories.
  for (const std::string& candidate : Candidates(explicitPath, RDHTOOL_COMPONENT_FILE)) {
    // Only a candidate with a slash names a definite file and can be checked beforehand. The plain
    // file name must reach the loader unchecked, since its search covers other directories than
    // the current one.
    if (candidate.find('/') != std::string::npos && !vmzim::platform::NameIsTaken(candidate)) {
      lastError = candidate + ": no such file";
      continue;
    }
    // The module's runtime functions stay out of the global names; the tool
    // reaches them through LibraryExport only.
    std::string reason;
    if (vmzim::platform::OpenLibrary(candidate, module_->handle, reason) == 0) {
      modulePath_ = candidate;
      break;
    }
    // A later candidate overwrites the message of an earlier one, so the exception below reports
    // the last attempt.
    lastError = !reason.empty() ? reason : candidate;
  }
  if (module_->handle == nullptr) {
    throw ToolFailure(ExitCode::Failure, "cannot load the component: " + lastError +
                                             " (use --library PATH or RDHTOOL_LIBRARY)");
  }
  Resolve(module_->handle, "DllGetClassObject", module_->getClassObject, modulePath_);
  Resolve(module_->handle, "SysAllocStringLen", module_->allocStringLen, modulePath_);
  Resolve(module_->handle, "SysFreeString", module_->freeString, modulePath_);
  Resolve(module_->handle, "SysStringLen", module_->stringLen, modulePath_);
  Resolve(module_->handle, "GetErrorInfo", module_->getErrorInfo, modulePath_);
}

// The module stays loaded until the process ends: objects of it may still
// be released by static destructors, and unloading buys a tool nothing.
Component::~Component() = default;

HRESULT Component::GetClassObject(REFCLSID clsid, REFIID iid, void** object) noexcept {
  return module_->getClassObject(clsid, iid, object);
}

const char* Component::DefaultSource() noexcept {
  return "next to\nthe executable (installed: in the library folder of its prefix)";
}

HRESULT Component::CreateObject(REFIID iid, void** object, const char*& step) noexcept {
  return CreateThroughFactory(iid, object, step);
}

BSTR Component::AllocStringOrNull(std::u16string_view units) noexcept {
  // The length is passed along because a string view need not end in a null unit.
  return module_->allocStringLen(units.data(), static_cast<UINT>(units.size()));
}

void Component::FreeString(BSTR text) noexcept { module_->freeString(text); }

std::u16string_view Component::View(BSTR text) noexcept {
  if (text == nullptr) return {};
  // The view borrows the BSTR's memory and ends with FreeString. Taking the length from the BSTR
  // keeps embedded null units.
  return std::u16string_view(text, module_->stringLen(text));
}

HRESULT Component::GetErrorInfo(IErrorInfo** info) noexcept {
  // The first argument is reserved and must be 0.
  return module_->getErrorInfo(0, info);
}

}  // namespace rdhtool
