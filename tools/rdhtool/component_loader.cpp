/*
 * Supplies the parts of Component that need no code per platform: the list of places to look for
 * the module, object creation through a class factory, and the turning of COM results into
 * exceptions or plain strings. CreateMedium calls CreateObject, which a platform defines and may
 * lead back to CreateThroughFactory. The step string passed along ends up in the ComponentFailure,
 * naming the call that failed.
 */
#include "component_loader.h"

#include <new>

#include "failure.h"
#include "platform/path.h"

namespace rdhtool {

std::vector<std::string> Component::Candidates(const std::string& explicitPath,
                                               const char* fileName) {
  if (!explicitPath.empty()) return {explicitPath};
  std::vector<std::string> candidates;
  const std::string directory = vmzim::platform::ExecutableFolder();
  if (!directory.empty()) {
    candidates.push_back(vmzim::platform::JoinPath(directory, fileName));
#ifdef RDHTOOL_LIBRARY_FROM_BINARY
    // An installed tool: the library folder of the same prefix.
    const std::string libraries = RDHTOOL_LIBRARY_FROM_BINARY;
    // A value of "." would give the executable's folder again, which is already in the list.
    if (!libraries.empty() && libraries != ".") {
      candidates.push_back(
          vmzim::platform::JoinPath(vmzim::platform::JoinPath(directory, libraries), fileName));
    }
#endif
  }
  candidates.push_back(fileName);
  return candidates;
}

HRESULT Component::CreateThroughFactory(REFIID iid, void** object, const char*& step) noexcept {
  IClassFactory* factory = nullptr;
  step = "DllGetClassObject";
  HRESULT hr =
      GetClassObject(CLSID_ZIMSecurityRDH, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  if (factory == nullptr) return E_POINTER;
  step = "CreateInstance";
  hr = factory->CreateInstance(nullptr, iid, object);
  // The factory is done with whether or not CreateInstance succeeded; a created object carries its
  // own reference.
  factory->Release();
  return hr;
}

IZIMSecurity2* Component::CreateMedium() {
  IZIMSecurity2* medium = nullptr;
  const char* step = "CreateInstance";
  const HRESULT hr = CreateObject(IID_IZIMSecurity2, reinterpret_cast<void**>(&medium), step);
  if (FAILED(hr) || medium == nullptr) {
    // A success code with a null pointer is reported as E_POINTER, so the exception carries a
    // failure code either way.
    throw ComponentFailure(step, FAILED(hr) ? hr : E_POINTER, TakeErrorDescription());
  }
  return medium;
}

BSTR Component::AllocString(std::u16string_view units) {
  BSTR text = AllocStringOrNull(units);
  // Null is a valid empty BSTR, so it means lack of memory only when there were units to copy.
  if (text == nullptr && !units.empty()) throw std::bad_alloc();
  return text;
}

std::u16string Component::TakeErrorDescription() noexcept {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(&info) != S_OK || info == nullptr) return {};
  BSTR description = nullptr;
  std::u16string text;
  if (SUCCEEDED(info->GetDescription(&description)) && description != nullptr) {
    // The copy may throw for lack of memory; catching it here keeps the noexcept promise and lets
    // the BSTR and info be released below.
    try {
      text.assign(View(description));
    } catch (...) {
      text.clear();
    }
    FreeString(description);
  }
  info->Release();
  return text;
}

const std::string& Component::ModulePath() const noexcept { return modulePath_; }

}  // namespace rdhtool
