// The class factory of one class: IUnknown and IClassFactory, with an
// atomic reference count. A factory does not hold the module: only objects
// and server locks count towards DllCanUnloadNow.
#pragma once
#include <atomic>

#include "com_runtime/com_types.h"

namespace vmzim::com {

// Makes a new object of a class, plain (outer null) or as the inner object
// of an aggregate, and asks it for riid. On failure *object is null and the
// object is gone again.
using InstanceCreator = HRESULT (*)(IUnknown* outer, REFIID riid, void** object);

class ClassFactory final : public IClassFactory {
 public:
  // A new factory for the creator, asked for riid; E_OUTOFMEMORY when it
  // cannot be made.
  static HRESULT Create(InstanceCreator createInstance, REFIID riid, void** factory) noexcept;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // An outer object is accepted only together with IID_IUnknown
  // (CLASS_E_NOAGGREGATION otherwise).
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                           void** ppvObject) override;
  // Raises (non-zero) or lowers (zero) the module's lock count.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override;

 private:
  explicit ClassFactory(InstanceCreator createInstance) noexcept
      : createInstance_(createInstance) {}
  ~ClassFactory() = default;

  std::atomic<ULONG> count_{0};
  const InstanceCreator createInstance_;
};

}  // namespace vmzim::com
