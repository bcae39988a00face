// The COM object of class ZIMSecurityRDH over one SecurityMedium.
//
// Entry points, in this order: the primary one with the IZIMSecurity2
// layout (and so IZIMSecurity's), the dual one with IZIMSecurity3's, and
// the error-support one. The object's identity (IUnknown) is the dual entry
// point. Every method of every entry point forwards to the medium operation
// of the same name, which clears and publishes the thread's error
// information itself. The object lives in one apartment: its reference
// count is a plain counter.
#pragma once
#include "com/com_module.h"
#include "medium/security_medium.h"
#include "platform/com_types.h"

// The instance creator of the class table: a plain object when outer is
// null, otherwise the aggregatable variant, whose non-delegating IUnknown
// the caller receives (riid must then be IID_IUnknown, which the class
// factory checks).
HRESULT CreateMediumObject(IUnknown* outer, REFIID riid, void** object) noexcept;

class MediumObject final : public IZIMSecurity2, public IZIMSecurity3, public ISupportErrorInfo {
 public:
  // Plain when outer is null; otherwise the inner object of an aggregate,
  // whose IUnknown calls go to the outer object (which it does not count).
  explicit MediumObject(IUnknown* outer) noexcept : outer_(outer) {}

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

  // The fourteen methods, shared by the primary and the dual entry point.
  HRESULT STDMETHODCALLTYPE put_Parameter(BSTR sName, BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Parameter(BSTR sName, BSTR* ps) override;
  HRESULT STDMETHODCALLTYPE Authenticate(BSTR sSecurityMediaID, BSTR sPassphrase) override;
  HRESULT STDMETHODCALLTYPE EncryptSessionKey(LONG nKeyID, BSTR sHexSessionKey,
                                              BSTR* psHexCryptogram) override;
  HRESULT STDMETHODCALLTYPE DecryptSessionKey(LONG nKeyID, BSTR sHexCryptogram,
                                              BSTR* psHexSessionKey) override;
  HRESULT STDMETHODCALLTYPE SignMessageDigest(LONG nKeyID, BSTR sHexMessageDigest,
                                              BSTR* psHexSignature) override;
  HRESULT STDMETHODCALLTYPE VerifySignature(LONG nKeyID, BSTR sHexMessageDigest, BSTR sHexSignature,
                                            VARIANT_BOOL* pfGood) override;
  HRESULT STDMETHODCALLTYPE ImportPublicKey(LONG nKeyID, LONG nKeyNumber, LONG nKeyVersion,
                                            BSTR sHexPublicModulus, LONG nCertificateType,
                                            BSTR sHexCertificate) override;
  HRESULT STDMETHODCALLTYPE get_KeyAttribute(LONG nKeyID, LONG nKeyAttributeID, BSTR* ps) override;
  HRESULT STDMETHODCALLTYPE GeneratePrivateKey(LONG nKeyID) override;
  HRESULT STDMETHODCALLTYPE ActivateKey(LONG nKeyID) override;
  HRESULT STDMETHODCALLTYPE ChangePassphrase(BSTR sNewPassphrase) override;
  HRESULT STDMETHODCALLTYPE EraseKey(LONG nKeyID) override;
  HRESULT STDMETHODCALLTYPE DeactivateKey(LONG nKeyID) override;

  // Every interface may leave rich error information: S_OK for any id.
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  friend class AggregatedMediumObject;
  ~MediumObject() = default;

  com_module::ModuleReference moduleReference_;  // released last
  IUnknown* const outer_;  // the controlling outer object, or null when plain
  LONG count_ = 0;         // plain objects only
  SecurityMedium medium_;
};

// The aggregatable variant: its own non-delegating IUnknown and count,
// holding the inner object whose IUnknown calls go to the outer object.
class AggregatedMediumObject final : public IUnknown {
 public:
  explicit AggregatedMediumObject(IUnknown* outer) noexcept : inner_(outer) {}

  // IUnknown is answered with this non-delegating entry point, everything
  // else from the inner object's table.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

 private:
  ~AggregatedMediumObject() = default;

  LONG count_ = 0;
  MediumObject inner_;
};
