/*
 * Makes COM factories that each forward object creation to the one creator function given to
 * Create. A factory lives by its own reference count alone, while LockServer moves the module's
 * lock count and leaves the factory's untouched.
 */
#include "com/class_factory.h"

#include <new>

#include "com/com_module.h"

namespace vmzim::com {

HRESULT ClassFactory::Create(InstanceCreator createInstance, REFIID riid, void** factory) noexcept {
  if (factory == nullptr) return E_POINTER;
  *factory = nullptr;
  auto* made = new (std::nothrow) ClassFactory(createInstance);
  if (made == nullptr) return E_OUTOFMEMORY;
  // The count goes from 0 to 1 here; a successful query makes it 2 and Release leaves the caller's
  // 1. When riid is refused, Release brings it to 0 and deletes the factory.
  made->AddRef();
  const HRESULT hr = made->QueryInterface(riid, factory);
  made->Release();
  return hr;
}

HRESULT ClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG ClassFactory::AddRef() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG ClassFactory::Release() {
  const ULONG left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

HRESULT ClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  *ppvObject = nullptr;
  if (pUnkOuter != nullptr && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  return createInstance_(pUnkOuter, riid, ppvObject);
}

HRESULT ClassFactory::LockServer(BOOL fLock) {
  if (fLock) {
    com_module::Lock();
  } else {
    com_module::Unlock();
  }
  return S_OK;
}

}  // namespace vmzim::com
