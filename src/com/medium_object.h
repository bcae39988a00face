// The COM object of class ZIMSecurityRDH over one SecurityMedium.
//
// Entry points, in this order: the primary one with the IZIMSecurity2
// layout (and so IZIMSecurity's), the dual one with IZIMSecurity3's, and
// the error-support one. The object's identity (IUnknown) is the dual entry
// point. Every method of every entry point runs the medium operation of the
// same name inside the one error boundary (method_guard.h). The object
// lives in one apartment and is called from one thread at a time; a host
// that breaks this contract (calls from several threads) is served one call
// after the other, so that its fault cannot corrupt the object, and the
// reference count changes atomically.
#pragma once
#include <atomic>
#include <mutex>

#include "com/com_module.h"
#include "com/security3_methods.h"
#include "medium/security_medium.h"
#include "com_runtime/com_types.h"

namespace vmzim::com {

// The instance creator of the class table: a plain object when outer is
// null, otherwise the aggregatable variant, whose non-delegating IUnknown
// the caller receives (riid must then be IID_IUnknown, which the class
// factory checks). The object's environment is made here: the system's
// files and random source.
HRESULT CreateMediumObject(IUnknown* outer, REFIID riid, void** object) noexcept;

class MediumObject final : public IZIMSecurity2, public IZIMSecurity3, public ISupportErrorInfo {
 public:
  // Plain when outer is null; otherwise the inner object of an aggregate,
  // whose IUnknown calls go to the outer object (which it does not count).
  // The medium reaches the machine through env.
  MediumObject(IUnknown* outer, platform::Environment env) : outer_(outer), medium_(env) {}

  IUnknown* Identity() noexcept { return static_cast<IZIMSecurity3*>(this); }

  // The interface table, searched in order without the outer object:
  // IDispatch and IZIMSecurity3 give the dual entry point, IZIMSecurity and
  // IZIMSecurity2 the primary one, ISupportErrorInfo the error-support one.
  // Adds a reference through the entry point handed out; E_NOINTERFACE
  // with a null out-pointer otherwise.
  HRESULT FindInterface(REFIID riid, void** ppv) noexcept;

  // IUnknown of all three entry points. A plain object answers IUnknown
  // with its identity and everything else from the table; the inner object
  // of an aggregate asks the outer object first and the table only when
  // the outer object refuses.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IDispatch over the module-wide type information of IZIMSecurity3.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                          DISPID* rgDispId) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                   DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                   EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

  // The fourteen methods, shared by the primary and the dual entry point:
  // each one guarded call of the medium operation (medium_call.h).
#define VMZIM_DECLARE_SLOT(slot, operation, boundName, memberId, invokeKind, signature, arguments, \
                           parameters, result)                                                     \
  HRESULT STDMETHODCALLTYPE slot signature override;
  VMZIM_SECURITY3_METHODS(VMZIM_DECLARE_SLOT)
#undef VMZIM_DECLARE_SLOT

  // Every interface may leave rich error information: S_OK for any id.
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  friend class AggregatedMediumObject;
  ~MediumObject() = default;

  com_module::ModuleReference moduleReference_;  // released last
  IUnknown* const outer_;                        // the controlling outer object, or null when plain
  std::atomic<LONG> count_{0};                   // plain objects only
  std::mutex calls_;                             // held through each method's call
  medium::SecurityMedium medium_;
};

// The aggregatable variant: its own non-delegating IUnknown and count,
// holding the inner object whose IUnknown calls go to the outer object.
class AggregatedMediumObject final : public IUnknown {
 public:
  AggregatedMediumObject(IUnknown* outer, platform::Environment env) : inner_(outer, env) {}

  // IUnknown is answered with this non-delegating entry point, everything
  // else from the inner object's table.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

 private:
  ~AggregatedMediumObject() = default;

  std::atomic<LONG> count_{0};
  MediumObject inner_;
};

}  // namespace vmzim::com
