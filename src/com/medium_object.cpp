/*
 * Gives one security medium its COM entry points, either as a plain object or as part of an
 * aggregate. CreateMediumObject picks the variant, and one helper makes it, queries it and drops
 * its own reference. Interface queries other than IUnknown come down to one table search, though
 * an inner object asks its outer object first. In an aggregate the wrapper keeps its own count,
 * while the inner object passes its counting to the outer object. Medium methods take the object's
 * mutex and then run through CallMedium.
 */
#include "com/medium_object.h"

#include <new>

#include "com/medium_call.h"
#include "com/method_guard.h"
#include "com/type_info_cache.h"

namespace vmzim::com {

namespace {

// Names the base class whose pointer a table row hands out. The bases have different method
// tables, so a row with the wrong value would make callers use the wrong layout.
enum class EntryPoint { Primary, Dual, ErrorSupport };

struct InterfaceEntry {
  const IID* iid;
  EntryPoint entryPoint;
};

const InterfaceEntry kInterfaces[] = {
    {&IID_IDispatch, EntryPoint::Dual},
    {&IID_IZIMSecurity, EntryPoint::Primary},
    {&IID_IZIMSecurity2, EntryPoint::Primary},
    {&IID_IZIMSecurity3, EntryPoint::Dual},
    {&IID_ISupportErrorInfo, EntryPoint::ErrorSupport},
};

// Makes the object, takes one reference for the query and drops it again,
// so a failed query destroys the object.
template <typename Object>
HRESULT MakeAndQuery(IUnknown* outer, platform::Environment env, REFIID riid,
                     void** object) noexcept {
  Object* made = nullptr;
  // This function is noexcept, so the constructor runs inside HresultOf, which gives its failure
  // as an HRESULT; made is then still null and there is nothing to release.
  const HRESULT created = HresultOf([&] { made = new Object(outer, env); });
  if (FAILED(created)) return created;
  made->AddRef();
  const HRESULT hr = made->QueryInterface(riid, object);
  made->Release();
  return hr;
}

}  // namespace

HRESULT CreateMediumObject(IUnknown* outer, REFIID riid, void** object) noexcept {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  const platform::Environment env = platform::SystemEnvironment();
  if (outer == nullptr) return MakeAndQuery<MediumObject>(nullptr, env, riid, object);
  return MakeAndQuery<AggregatedMediumObject>(outer, env, riid, object);
}

HRESULT MediumObject::FindInterface(REFIID riid, void** ppv) noexcept {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  for (const InterfaceEntry& entry : kInterfaces) {
    if (*entry.iid != riid) continue;
    // The object inherits IUnknown along several paths, so a direct conversion would be ambiguous;
    // each case names the path through one entry point.
    IUnknown* handedOut = nullptr;
    switch (entry.entryPoint) {
      case EntryPoint::Primary:
        handedOut = static_cast<IZIMSecurity2*>(this);
        break;
      case EntryPoint::Dual:
        handedOut = static_cast<IZIMSecurity3*>(this);
        break;
      case EntryPoint::ErrorSupport:
        handedOut = static_cast<ISupportErrorInfo*>(this);
        break;
    }
    // For an inner object this reference lands on the outer object, because AddRef delegates
    // whenever outer_ is set.
    handedOut->AddRef();
    *ppv = handedOut;
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT MediumObject::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer_ != nullptr) {
    const HRESULT hr = outer_->QueryInterface(riid, ppv);
    if (SUCCEEDED(hr) || outer_ == Identity()) return hr;
    return FindInterface(riid, ppv);
  }
  if (riid == IID_IUnknown) {
    Identity()->AddRef();
    *ppv = Identity();
    return S_OK;
  }
  return FindInterface(riid, ppv);
}

ULONG MediumObject::AddRef() {
  if (outer_ != nullptr) return outer_->AddRef();
  return static_cast<ULONG>(++count_);
}

ULONG MediumObject::Release() {
  // An inner object leaves here and so never deletes itself: it is a member of its wrapper and is
  // destroyed with it.
  if (outer_ != nullptr) return outer_->Release();
  const LONG left = --count_;
  if (left == 0) {
    count_ = 1;  // a reference taken and dropped during teardown must not recurse
    delete this;
  }
  return static_cast<ULONG>(left);
}

HRESULT MediumObject::GetTypeInfoCount(UINT* pctinfo) {
  if (pctinfo == nullptr) return E_POINTER;
  *pctinfo = 1;
  return S_OK;
}

HRESULT MediumObject::GetTypeInfo(UINT /*iTInfo*/, LCID lcid, ITypeInfo** ppTInfo) {
  return Security3TypeInfo().GetTypeInfo(lcid, ppTInfo);
}

HRESULT MediumObject::GetIDsOfNames(REFIID /*riid*/, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                    DISPID* rgDispId) {
  return Security3TypeInfo().GetIDsOfNames(rgszNames, cNames, lcid, rgDispId);
}

HRESULT MediumObject::Invoke(DISPID dispIdMember, REFIID /*riid*/, LCID lcid, WORD wFlags,
                             DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                             UINT* puArgErr) {
  // The target is the dual entry point because the type information describes IZIMSecurity3. The
  // mutex is not taken here, since the medium methods take it themselves and std::mutex must not
  // be locked twice by one thread.
  return Security3TypeInfo().Invoke(static_cast<IZIMSecurity3*>(this), dispIdMember, lcid, wFlags,
                                    pDispParams, pVarResult, pExcepInfo, puArgErr);
}

namespace {

// Runs call while holding calls, so that one object's calls follow each
// other; a lock that cannot be taken fails the call, nothing else.
template <typename Call>
HRESULT OneAtATime(std::mutex& calls, Call call) noexcept {
  try {
    const std::lock_guard<std::mutex> held(calls);
    return call();
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace

// One definition for each row of the method list overrides the method in both IZIMSecurity2 and
// IZIMSecurity3, so both entry points share the same mutex and medium. The lambda is noexcept, so
// only taking the lock can reach the catch in OneAtATime.
#define VMZIM_DEFINE_SLOT(slot, operation, boundName, memberId, invokeKind, signature, arguments, \
                          parameters, result)                                                     \
  HRESULT MediumObject::slot signature {                                                          \
    return OneAtATime(calls_, [&]() noexcept {                                                    \
      return CallMedium(CLSID_ZIMSecurityRDH, medium_, &medium::SecurityMedium::operation,        \
                        VMZIM_UNPARENTHESIZE arguments);                                          \
    });                                                                                           \
  }
VMZIM_SECURITY3_METHODS(VMZIM_DEFINE_SLOT)
#undef VMZIM_DEFINE_SLOT

HRESULT MediumObject::InterfaceSupportsErrorInfo(REFIID /*riid*/) { return S_OK; }

HRESULT AggregatedMediumObject::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown) {
    AddRef();
    *ppv = static_cast<IUnknown*>(this);
    return S_OK;
  }
  // The table is searched directly, because the inner object's QueryInterface would ask the outer
  // object first; an outer object that forwards its queries here would then be called again
  // without end.
  return inner_.FindInterface(riid, ppv);
}

ULONG AggregatedMediumObject::AddRef() { return static_cast<ULONG>(++count_); }

ULONG AggregatedMediumObject::Release() {
  // Only references to this IUnknown are counted here; those to the other interfaces count on the
  // outer object. The outer object must therefore keep its reference to the wrapper for as long as
  // those interfaces are in use.
  const LONG left = --count_;
  if (left == 0) {
    count_ = 1;  // a reference taken and dropped during teardown must not recurse
    delete this;
  }
  return static_cast<ULONG>(left);
}

}  // namespace vmzim::com
