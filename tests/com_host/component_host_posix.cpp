// The component as a POSIX host reaches it: the library file opened by path
// at run time and its exports resolved by name.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "component_host.h"

namespace {

template <typename Function>
void Resolve(void* library, const char* name, Function& function) {
  // dlsym gives an untyped pointer, and the type of the table field passed as function decides the
  // cast. A name paired with the wrong field could therefore compile and be called with the wrong
  // signature.
  function = reinterpret_cast<Function>(dlsym(library, name));
  if (function == nullptr) {
    std::fprintf(stderr, "component export %s missing\n", name);
    std::abort();
  }
}

ComponentExports LoadComponent() {
  // RTLD_NOW makes an unresolved function fail here with a dlerror text instead of at its first
  // call. RTLD_LOCAL keeps the library's symbols out of later lookups, so the tests reach them
  // through the table.
  void* library = dlopen(VMZIM_COMPONENT_PATH, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "cannot load the component: %s\n", dlerror());
    std::abort();
  }
  ComponentExports e{};
  Resolve(library, "DllGetClassObject", e.DllGetClassObject);
  Resolve(library, "DllCanUnloadNow", e.DllCanUnloadNow);
  Resolve(library, "DllRegisterServer", e.DllRegisterServer);
  Resolve(library, "DllUnregisterServer", e.DllUnregisterServer);
  Resolve(library, "SysAllocString", e.SysAllocString);
  Resolve(library, "SysAllocStringLen", e.SysAllocStringLen);
  Resolve(library, "SysFreeString", e.SysFreeString);
  Resolve(library, "SysStringLen", e.SysStringLen);
  Resolve(library, "SysStringByteLen", e.SysStringByteLen);
  Resolve(library, "GetErrorInfo", e.GetErrorInfo);
  Resolve(library, "SetErrorInfo", e.SetErrorInfo);
  Resolve(library, "CreateErrorInfo", e.CreateErrorInfo);
  Resolve(library, "VariantInit", e.VariantInit);
  Resolve(library, "VariantClear", e.VariantClear);
  return e;
}

}  // namespace

const ComponentExports& Component() {
  // The function-local static runs LoadComponent once, even when several threads call first. No
  // dlclose follows, so the pointers stay valid until the process ends.
  static const ComponentExports exports = LoadComponent();
  return exports;
}

HRESULT CreateObject(IUnknown* outer, REFIID riid, void** object) {
  // The factory reference is dropped on return; the new object's reference goes to the caller.
  Ref<IClassFactory> factory;
  const HRESULT hr =
      Component().DllGetClassObject(CLSID_ZIMSecurityRDH, IID_IClassFactory, factory.Put());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(outer, riid, object);
}

bool SystemTypeInformation() { return false; }
UINT InheritedDispatchFunctions() { return 0; }
