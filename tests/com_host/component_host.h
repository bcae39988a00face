// The component as a host reaches it: the library file opened at run time,
// its exports resolved by name, and small owners for what the host gets
// from it. Nothing here links against the component.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "vmzimrdh.h"

// The exports of the loaded component.
struct ComponentExports {
  decltype(&::DllGetClassObject) DllGetClassObject;
  decltype(&::DllCanUnloadNow) DllCanUnloadNow;
  decltype(&::DllRegisterServer) DllRegisterServer;
  decltype(&::DllUnregisterServer) DllUnregisterServer;
  decltype(&::SysAllocString) SysAllocString;
  decltype(&::SysAllocStringLen) SysAllocStringLen;
  decltype(&::SysFreeString) SysFreeString;
  decltype(&::SysStringLen) SysStringLen;
  decltype(&::SysStringByteLen) SysStringByteLen;
  decltype(&::GetErrorInfo) GetErrorInfo;
  decltype(&::SetErrorInfo) SetErrorInfo;
  decltype(&::CreateErrorInfo) CreateErrorInfo;
  decltype(&::VariantInit) VariantInit;
  decltype(&::VariantClear) VariantClear;
};

// Loads the component once per process; a missing library or export ends
// the process with a message.
const ComponentExports& Component();

// One counted reference to an interface.
template <typename Interface>
class Ref {
 public:
  Ref() = default;
  explicit Ref(Interface* adopted) : p_(adopted) {}
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      Reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  ~Ref() { Reset(); }
  Interface* Get() const { return p_; }
  Interface* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void** Put() {
    Reset();
    return reinterpret_cast<void**>(&p_);
  }
  void Reset() {
    if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
  }

 private:
  Interface* p_ = nullptr;
};

// A BSTR of the component's allocator, freed once.
class HostString {
 public:
  HostString() = default;
  explicit HostString(std::u16string_view text);
  HostString(HostString&& other) noexcept : b_(std::exchange(other.b_, nullptr)) {}
  HostString& operator=(HostString&& other) noexcept;
  ~HostString();
  BSTR Get() const { return b_; }
  BSTR* Put();  // frees the held string first
  std::u16string Text() const;

 private:
  BSTR b_ = nullptr;
};

// The units of a BSTR (a null one is empty).
std::u16string TextOf(BSTR b);
// Each byte widened to one unit: how the component reads paths and passphrases back.
std::u16string Widen(std::string_view bytes);

// The calling thread's error information, taken from the thread.
struct ThreadError {
  bool present = false;
  GUID guid = GUID_NULL;
  std::u16string description;
  std::u16string source;
};
ThreadError TakeThreadError();

// Where the type information of IZIMSecurity3 comes from. On Windows it is
// the system's, from the registered type library: its dispatch view of the
// dual interface lists IUnknown's and IDispatch's seven functions before the
// fourteen of IZIMSecurity3, and its Invoke converts the arguments. The
// POSIX library's built-in type information lists the fourteen alone.
bool SystemTypeInformation();
UINT InheritedDispatchFunctions();

// A new object of class ZIMSecurityRDH through the class factory.
HRESULT CreateObject(IUnknown* outer, REFIID riid, void** object);

template <typename Interface>
Ref<Interface> NewObject(REFIID riid) {
  Ref<Interface> object;
  CreateObject(nullptr, riid, object.Put());
  return object;
}

// A pointer that is not null, to see an out-pointer cleared.
inline void* Sentinel() {
  static int target;
  return &target;
}

// The current reference count, read through an AddRef and Release pair.
ULONG CountOf(IUnknown* object);

inline constexpr char16_t kProgId[] = u"Velmont.ZIMSecurityRDH.1";
inline constexpr char16_t kNotAuthenticated[] =
    u"Das Sicherheitsmedium wurde noch nicht authentifiziert.";
