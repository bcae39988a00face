#include "component_host.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

template <typename Function>
void Resolve(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  if (function == nullptr) {
    std::fprintf(stderr, "component export %s missing\n", name);
    std::abort();
  }
}

ComponentExports LoadComponent() {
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
  static const ComponentExports exports = LoadComponent();
  return exports;
}

HostString::HostString(std::u16string_view text)
    : b_(Component().SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                                       static_cast<UINT>(text.size()))) {}

HostString& HostString::operator=(HostString&& other) noexcept {
  if (this != &other) {
    Component().SysFreeString(b_);
    b_ = std::exchange(other.b_, nullptr);
  }
  return *this;
}

HostString::~HostString() { Component().SysFreeString(b_); }

BSTR* HostString::Put() {
  Component().SysFreeString(std::exchange(b_, nullptr));
  return &b_;
}

std::u16string HostString::Text() const { return TextOf(b_); }

std::u16string TextOf(BSTR b) {
  if (b == nullptr) return std::u16string();
  return std::u16string(reinterpret_cast<const char16_t*>(b), Component().SysStringLen(b));
}

std::u16string Widen(std::string_view bytes) {
  std::u16string units;
  for (char c : bytes) units.push_back(static_cast<unsigned char>(c));
  return units;
}

ThreadError TakeThreadError() {
  ThreadError error;
  Ref<IErrorInfo> info;
  if (Component().GetErrorInfo(0, reinterpret_cast<IErrorInfo**>(info.Put())) != S_OK || !info) {
    return error;
  }
  error.present = true;
  info->GetGUID(&error.guid);
  HostString text;
  if (SUCCEEDED(info->GetDescription(text.Put()))) error.description = text.Text();
  if (SUCCEEDED(info->GetSource(text.Put()))) error.source = text.Text();
  return error;
}

HRESULT CreateObject(IUnknown* outer, REFIID riid, void** object) {
  Ref<IClassFactory> factory;
  const HRESULT hr = Component().DllGetClassObject(CLSID_ZIMSecurityRDH, IID_IClassFactory, factory.Put());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(outer, riid, object);
}

ULONG CountOf(IUnknown* object) {
  object->AddRef();
  return object->Release();
}
