// The component as a Windows host reaches it: through COM, by the class
// registered with regsvr32 (the test run registers the built DLL first).
// The class-object exports are those of the module COM loaded; strings,
// error information and variants are OLE Automation's.
#include <cstdio>
#include <cstdlib>

#include "component_host.h"

namespace {

[[noreturn]] void Abort(const char* what, HRESULT hr) {
  std::fprintf(stderr, "%s failed with 0x%08lX: is vmzimrdh.dll registered?\n", what,
               static_cast<unsigned long>(hr));
  std::abort();
}

template <typename Function>
void Resolve(HMODULE module, const char* name, Function& function) {
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  if (function == nullptr) {
    std::fprintf(stderr, "component export %s missing\n", name);
    std::abort();
  }
}

ComponentExports LoadComponent() {
  const HRESULT initialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(initialized)) Abort("CoInitializeEx", initialized);
  // The first object makes COM load the registered module; it stays loaded
  // (pinned) for the exports that the tests call directly.
  IUnknown* probe = nullptr;
  const HRESULT hr = CoCreateInstance(CLSID_ZIMSecurityRDH, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IUnknown, reinterpret_cast<void**>(&probe));
  if (FAILED(hr)) Abort("CoCreateInstance", hr);
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, L"vmzimrdh.dll", &module)) {
    Abort("GetModuleHandleExW", HRESULT_FROM_WIN32(GetLastError()));
  }
  probe->Release();
  ComponentExports e{};
  Resolve(module, "DllGetClassObject", e.DllGetClassObject);
  Resolve(module, "DllCanUnloadNow", e.DllCanUnloadNow);
  Resolve(module, "DllRegisterServer", e.DllRegisterServer);
  Resolve(module, "DllUnregisterServer", e.DllUnregisterServer);
  e.SysAllocString = &::SysAllocString;
  e.SysAllocStringLen = &::SysAllocStringLen;
  e.SysFreeString = &::SysFreeString;
  e.SysStringLen = &::SysStringLen;
  e.SysStringByteLen = &::SysStringByteLen;
  e.GetErrorInfo = &::GetErrorInfo;
  e.SetErrorInfo = &::SetErrorInfo;
  e.CreateErrorInfo = &::CreateErrorInfo;
  e.VariantInit = &::VariantInit;
  e.VariantClear = &::VariantClear;
  return e;
}

}  // namespace

const ComponentExports& Component() {
  static const ComponentExports exports = LoadComponent();
  return exports;
}

HRESULT CreateObject(IUnknown* outer, REFIID riid, void** object) {
  Component();
  return CoCreateInstance(CLSID_ZIMSecurityRDH, outer, CLSCTX_INPROC_SERVER, riid, object);
}

bool SystemTypeInformation() { return true; }
UINT InheritedDispatchFunctions() { return 7; }
