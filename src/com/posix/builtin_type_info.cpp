/*
 * Describes IZIMSecurity3 to automation hosts and carries out their late-bound calls, both from
 * the method table that Security3Methods returns. The constructor turns the table into type
 * structures held inside the object, and the getters hand out pointers to them. Invoke picks a
 * table entry by member id and flags, lets PlaceArguments and ConvertArguments build typed
 * arguments, calls the interface through the entry and delivers its result or its exception. The
 * structures point at one another within the object, so it must stay at one address; once it is
 * built only the reference count changes.
 */
#include "com/posix/builtin_type_info.h"

#include <array>
#include <atomic>
#include <new>

#include "com/posix/dispatch_arguments.h"
#include "com/security3_methods.h"
#include "com/type_library.h"
#include "support/owned_bstr.h"
#include "support/wide_string.h"

namespace vmzim::com {

namespace {

// Relies on OLECHAR being a 16-bit unit like char16_t, so only the pointer type changes.
const OLECHAR* Ole(const char16_t* text) { return reinterpret_cast<const OLECHAR*>(text); }

// A new BSTR of a constant name; null when memory runs out.
support::OwnedBstr NameString(const char16_t* text) {
  return support::OwnedBstr(SysAllocString(Ole(text)));
}

// Compares A to Z without regard to case, as the lookup of names does.
bool SameNameNoCase(LPOLESTR name, const char16_t* known) {
  // A method without a [retval] has a null resultName, which must match nothing.
  if (name == nullptr || known == nullptr) return false;
  const auto* units = reinterpret_cast<const char16_t*>(name);
  // Folds a to z only; other letters must match exactly.
  auto fold = [](char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  };
  std::size_t i = 0;
  for (; units[i] != 0 && known[i] != 0; ++i) {
    if (fold(units[i]) != fold(known[i])) return false;
  }
  // The loop stops at the end of the shorter name, so both must end here: "Key" against "KeySize"
  // stops at index 3, where one side still has S, and is no match.
  return units[i] == 0 && known[i] == 0;
}

// The parameter names of a method as GetNames and GetIDsOfNames see them:
// the in-parameters, then the [retval] parameter.
std::size_t NameCount(const DispatchMethod& method) {
  return method.parameterCount + (method.resultType == ResultType::None ? 0 : 1);
}
// The index equal to parameterCount selects the [retval] name, so callers keep i below NameCount.
const char16_t* ParameterName(const DispatchMethod& method, std::size_t i) {
  return i < method.parameterCount ? method.parameters[i].name : method.resultName;
}

// Fills the exception of a failed call from the thread's error information.
void FillException(EXCEPINFO* exception, HRESULT hr) {
  // Without a place for the exception the error information is left on the thread, where the
  // caller can still fetch it.
  if (exception == nullptr) return;
  *exception = EXCEPINFO{};
  // Set even when no error object is found, so the caller gets the method's own HRESULT in either
  // case.
  exception->scode = hr;
  IErrorInfo* info = nullptr;
  // GetErrorInfo takes the object off the thread and hands over its reference, so it can be read
  // once and must be released here. The strings it fills in belong to the caller afterwards.
  if (GetErrorInfo(0, &info) == S_OK && info != nullptr) {
    info->GetDescription(&exception->bstrDescription);
    info->GetSource(&exception->bstrSource);
    info->GetHelpFile(&exception->bstrHelpFile);
    info->GetHelpContext(&exception->dwHelpContext);
    info->Release();
  }
}

// A heap object counted by its own references: the constructor and destructor are private, so it
// is made by Create and destroyed by the last Release. It holds no reference to any IZIMSecurity3
// object; Invoke is given the instance with each call.
class BuiltInTypeInfo final : public ITypeInfo {
 public:
  static HRESULT Create(ITypeInfo** typeInfo) noexcept {
    if (typeInfo == nullptr) return E_POINTER;
    *typeInfo = nullptr;
    auto* made = new (std::nothrow) BuiltInTypeInfo();
    if (made == nullptr) return E_OUTOFMEMORY;
    // The constructor is noexcept and cannot report that its one allocation, the default text,
    // failed, so the null string is detected here. The count starts at 1, so this single Release
    // destroys the half-made object.
    if (made->defaultText_.varDefaultValue.bstrVal == nullptr) {
      made->Release();
      return E_OUTOFMEMORY;
    }
    *typeInfo = made;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ITypeInfo) {
      AddRef();
      *ppv = static_cast<ITypeInfo*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    // Relaxed order is enough, since whoever adds a reference already holds one that keeps the
    // object alive.
    return count_.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    // Acquire-release order makes the other threads' last uses of the object happen before its
    // deletion. The new count is kept in a local because the member is gone after delete.
    const ULONG left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** ppTypeAttr) override {
    if (ppTypeAttr == nullptr) return E_INVALIDARG;
    *ppTypeAttr = &attributes_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** ppTComp) override {
    if (ppTComp != nullptr) *ppTComp = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) override {
    if (ppFuncDesc == nullptr) return E_INVALIDARG;
    *ppFuncDesc = nullptr;
    if (index >= functions_.size()) return TYPE_E_ELEMENTNOTFOUND;
    *ppFuncDesc = &functions_[index].description;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetVarDesc(UINT /*index*/, VARDESC** ppVarDesc) override {
    if (ppVarDesc == nullptr) return E_INVALIDARG;
    *ppVarDesc = nullptr;
    // The attributes leave cVars at zero, so there is no valid index.
    return TYPE_E_ELEMENTNOTFOUND;
  }

  // The method's name, then its parameters' names, at most cMaxNames.
  HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames,
                                     UINT* pcNames) override {
    if (pcNames == nullptr || (cMaxNames != 0 && rgBstrNames == nullptr)) return E_INVALIDARG;
    *pcNames = 0;
    const DispatchMethod* method = FindByMemberId(memid);
    if (method == nullptr) return TYPE_E_ELEMENTNOTFOUND;
    // One for the method itself, then its parameters: two in-parameters and a [retval] make 1 + 3
    // = 4 names.
    const std::size_t available = 1 + NameCount(*method);
    std::array<support::OwnedBstr, kMaxParameters + 2> names;  // the method's, then its parameters'
    UINT n = 0;
    // The names are gathered in owned strings first and handed over only when all of them exist.
    // Running out of memory halfway frees those already made and leaves the caller's array
    // untouched.
    for (; n < cMaxNames && n < available; ++n) {
      names[n] = NameString(n == 0 ? method->name : ParameterName(*method, n - 1));
      if (names[n].IsNull()) return E_OUTOFMEMORY;
    }
    for (UINT i = 0; i < n; ++i) rgBstrNames[i] = names[i].Detach();
    *pcNames = n;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT /*index*/, HREFTYPE* pRefType) override {
    if (pRefType == nullptr) return E_INVALIDARG;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT /*index*/, INT* pImplTypeFlags) override {
    if (pImplTypeFlags == nullptr) return E_INVALIDARG;
    // cImplTypes is zero in the attributes, so no index names a base interface.
    return TYPE_E_ELEMENTNOTFOUND;
  }

  // The first name is a method's (any case), the others that method's
  // parameters, which get their positions. Unknown names get MEMBERID_NIL
  // and make the result DISP_E_UNKNOWNNAME.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames,
                                          MEMBERID* pMemId) override {
    if (rgszNames == nullptr || pMemId == nullptr || cNames == 0) return E_INVALIDARG;
    // MEMBERID_NIL is -1 and parameter positions start at 0, so it marks a name as not found
    // without clashing with a real result. Names after an unknown method name keep it too.
    for (UINT i = 0; i < cNames; ++i) pMemId[i] = MEMBERID_NIL;
    for (const DispatchMethod& method : Security3Methods()) {
      // The first entry with this name decides; later entries of the same name are not searched
      // for parameters.
      if (!SameNameNoCase(rgszNames[0], method.name)) continue;
      pMemId[0] = method.memberId;
      HRESULT hr = S_OK;
      for (UINT i = 1; i < cNames; ++i) {
        // For a method with two in-parameters and a [retval], the positions are 0, 1 and 2.
        // PlaceArguments accepts the first two as named arguments and refuses 2, because it counts
        // in-parameters only.
        for (std::size_t p = 0; p < NameCount(method); ++p) {
          if (SameNameNoCase(rgszNames[i], ParameterName(method, p))) {
            pMemId[i] = static_cast<MEMBERID>(p);
            break;
          }
        }
        // The search goes on after an unknown parameter, so the names that are known still get
        // their positions.
        if (pMemId[i] == MEMBERID_NIL) hr = DISP_E_UNKNOWNNAME;
      }
      return hr;
    }
    return DISP_E_UNKNOWNNAME;
  }

  HRESULT STDMETHODCALLTYPE Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags,
                                   DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                   EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                             DWORD* pdwHelpContext, BSTR* pBstrHelpFile) override {
    const char16_t* name = kSecurity3Name;
    const char16_t* helpString = kSecurity3HelpString;
    // MEMBERID_NIL asks about the interface itself; a member has a name but no help string, so its
    // doc string comes back null.
    if (memid != MEMBERID_NIL) {
      const DispatchMethod* method = FindByMemberId(memid);
      if (method == nullptr) return TYPE_E_ELEMENTNOTFOUND;
      name = method->name;
      helpString = nullptr;
    }
    if (pBstrName != nullptr) *pBstrName = nullptr;
    if (pBstrDocString != nullptr) *pBstrDocString = nullptr;
    if (pBstrHelpFile != nullptr) *pBstrHelpFile = nullptr;
    if (pdwHelpContext != nullptr) *pdwHelpContext = 0;
    // Both strings are made before either is handed out, so a failure on the second frees the
    // first and the caller sees only null outputs.
    support::OwnedBstr nameText;
    support::OwnedBstr helpText;
    if (pBstrName != nullptr) {
      nameText = NameString(name);
      if (nameText.IsNull()) return E_OUTOFMEMORY;
    }
    if (pBstrDocString != nullptr && helpString != nullptr) {
      helpText = NameString(helpString);
      if (helpText.IsNull()) return E_OUTOFMEMORY;
    }
    if (pBstrName != nullptr) *pBstrName = nameText.Detach();
    if (pBstrDocString != nullptr) *pBstrDocString = helpText.Detach();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID /*memid*/, INVOKEKIND /*invKind*/,
                                        BSTR* pBstrDllName, BSTR* pBstrName,
                                        WORD* pwOrdinal) override {
    if (pBstrDllName != nullptr) *pBstrDllName = nullptr;
    if (pBstrName != nullptr) *pBstrName = nullptr;
    if (pwOrdinal != nullptr) *pwOrdinal = 0;
    // The members are virtual functions of an interface, not exports of a DLL, so there is no
    // entry point to name. AddressOfMember gives the same answer.
    return TYPE_E_BADMODULEKIND;
  }
  HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE /*hRefType*/, ITypeInfo** ppTInfo) override {
    if (ppTInfo == nullptr) return E_INVALIDARG;
    *ppTInfo = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID /*memid*/, INVOKEKIND /*invKind*/,
                                            PVOID* ppv) override {
    if (ppv != nullptr) *ppv = nullptr;
    return TYPE_E_BADMODULEKIND;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* /*pUnkOuter*/, REFIID /*riid*/,
                                           PVOID* ppvObj) override {
    if (ppvObj != nullptr) *ppvObj = nullptr;
    // An interface description has no class behind it that could be created.
    return TYPE_E_BADMODULEKIND;
  }
  HRESULT STDMETHODCALLTYPE GetMops(MEMBERID /*memid*/, BSTR* pBstrMops) override {
    if (pBstrMops == nullptr) return E_INVALIDARG;
    *pBstrMops = nullptr;
    // A null string with success says that there is no marshaling information for the member.
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) override {
    if (ppTLib != nullptr) *ppTLib = nullptr;
    if (pIndex != nullptr) *pIndex = 0;
    return E_NOTIMPL;
  }

  // The descriptions belong to the type information and live as long as it.
  void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* /*pTypeAttr*/) override {}
  void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* /*pFuncDesc*/) override {}
  void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* /*pVarDesc*/) override {}

 private:
  // One described function together with the parameter array its description points to; kept side
  // by side so that both live as long as the type information.
  struct Function {
    FUNCDESC description;
    // One element more than kMaxParameters, so a method with the full number of in-parameters
    // still has room for its [retval].
    std::array<ELEMDESC, kMaxParameters + 1> elements;  // the in-parameters, then the [retval]
  };

  BuiltInTypeInfo() noexcept;
  // Frees the default text, the only thing the object owns outside itself; VariantClear accepts a
  // null BSTR, as left by a failed construction.
  ~BuiltInTypeInfo() { VariantClear(&defaultText_.varDefaultValue); }

  // The first method of the member id in slot order.
  static const DispatchMethod* FindByMemberId(MEMBERID memid) {
    for (const DispatchMethod& method : Security3Methods()) {
      if (method.memberId == memid) return &method;
    }
    return nullptr;
  }
  // The first method of the member id whose invoke kind the flags allow.
  static const DispatchMethod* FindInvocable(MEMBERID memid, WORD flags) {
    for (const DispatchMethod& method : Security3Methods()) {
      if (method.memberId == memid && (method.invokeKind & flags) != 0) return &method;
    }
    return nullptr;
  }

  std::atomic<ULONG> count_{1};
  TYPEATTR attributes_{};
  std::array<Function, kSecurity3MethodCount> functions_{};
  // The pointed-to types of the [retval] parameters, shared by all functions that return that
  // type.
  TYPEDESC stringType_{};
  TYPEDESC booleanType_{};
  // The default values shared by all optional parameters of a type. Invoke reads its defaults from
  // here as well, so what is described and what is passed cannot differ.
  PARAMDESCEX defaultNumber_{};
  PARAMDESCEX defaultText_{};
};

// Fills the descriptions once from the method table. The members start zeroed, so fields not set
// here stay zero. It cannot report failure; Create checks the one allocation afterwards.
BuiltInTypeInfo::BuiltInTypeInfo() noexcept {
  stringType_.vt = VT_BSTR;
  booleanType_.vt = VT_BOOL;
  defaultNumber_.cBytes = sizeof(PARAMDESCEX);
  defaultNumber_.varDefaultValue.vt = VT_I4;
  defaultNumber_.varDefaultValue.lVal = 0;
  defaultText_.cBytes = sizeof(PARAMDESCEX);
  defaultText_.varDefaultValue.vt = VT_BSTR;
  // An allocated BSTR of length zero rather than a null pointer, which lets Create tell the
  // default text from a failed allocation.
  defaultText_.varDefaultValue.bstrVal = SysAllocStringLen(nullptr, 0);

  attributes_.guid = IID_IZIMSecurity3;
  attributes_.lcid = kLibraryLocale;
  attributes_.memidConstructor = MEMBERID_NIL;
  attributes_.memidDestructor = MEMBERID_NIL;
  attributes_.cbSizeInstance = sizeof(void*);
  // Together with TYPEFLAG_FDUAL this presents the vtable side of a dual interface. That is why
  // the functions below are FUNC_PUREVIRTUAL, return an HRESULT and carry their result as a
  // [retval] parameter.
  attributes_.typekind = TKIND_INTERFACE;
  attributes_.cFuncs = static_cast<WORD>(kSecurity3MethodCount);
  // The size in bytes of the whole vtable: the slots before the first method count as well as the
  // methods.
  attributes_.cbSizeVft =
      static_cast<WORD>((kFirstMethodSlot + kSecurity3MethodCount) * sizeof(void*));
  attributes_.cbAlignment = static_cast<WORD>(sizeof(void*));
  attributes_.wTypeFlags = TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION;
  attributes_.tdescAlias.vt = VT_EMPTY;

  const auto methods = Security3Methods();
  for (std::size_t i = 0; i < methods.size(); ++i) {
    const DispatchMethod& method = methods[i];
    Function& function = functions_[i];
    for (std::size_t p = 0; p < method.parameterCount; ++p) {
      const MethodParameter& parameter = method.parameters[p];
      ELEMDESC& element = function.elements[p];
      const bool isNumber = parameter.type == ArgumentType::Long;
      element.tdesc.vt = isNumber ? VT_I4 : VT_BSTR;
      element.paramdesc.wParamFlags = PARAMFLAG_FIN;
      if (parameter.optional) {
        // PARAMFLAG_FHASDEFAULT tells readers to follow pparamdescex, so the flag and the pointer
        // must be set together.
        element.paramdesc.wParamFlags |= PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT;
        element.paramdesc.pparamdescex = isNumber ? &defaultNumber_ : &defaultText_;
      }
    }
    if (method.resultType != ResultType::None) {
      ELEMDESC& element = function.elements[method.parameterCount];
      // The [retval] parameter is an address to write to, so a string result is described as a
      // pointer to VT_BSTR, not as VT_BSTR itself. It follows directly after the last
      // in-parameter.
      element.tdesc.vt = VT_PTR;
      element.tdesc.lptdesc =
          method.resultType == ResultType::String ? &stringType_ : &booleanType_;
      element.paramdesc.wParamFlags = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
    }
    FUNCDESC& description = function.description;
    description.memid = method.memberId;
    description.lprgelemdescParam = function.elements.data();
    description.funckind = FUNC_PUREVIRTUAL;
    description.invkind = method.invokeKind;
    description.callconv = CC_STDCALL;
    // The [retval] counts as a parameter here, in step with the elements filled above.
    description.cParams = static_cast<SHORT>(NameCount(method));
    // The table is in vtable order, so the index gives the slot: with 8-byte pointers the third
    // method, i = 2, lies at (kFirstMethodSlot + 2) * 8. Reordering the table would make these
    // offsets wrong.
    description.oVft = static_cast<SHORT>((kFirstMethodSlot + i) * sizeof(void*));
    description.elemdescFunc.tdesc.vt = VT_HRESULT;
  }
}

// The [retval] value into the result variant, when the caller asked for it.
void DeliverResult(ResultType type, support::OwnedBstr text, VARIANT_BOOL flag,
                   VARIANT* pVarResult) {
  // The text is owned by this function, so a result nobody asked for is freed on return.
  if (type == ResultType::None || pVarResult == nullptr) return;
  // Initializes without releasing what was there, so the caller must pass a variant that owns
  // nothing.
  VariantInit(pVarResult);
  if (type == ResultType::String) {
    pVarResult->vt = VT_BSTR;
    pVarResult->bstrVal = text.Detach();
  } else {
    pVarResult->vt = VT_BOOL;
    pVarResult->boolVal = flag;
  }
}

HRESULT BuiltInTypeInfo::Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags,
                                DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                UINT* puArgErr) {
  if (pvInstance == nullptr || pDispParams == nullptr) return E_INVALIDARG;
  const DISPPARAMS& params = *pDispParams;
  // PlaceArguments and ConvertArguments index both arrays and subtract cNamedArgs from cArgs
  // without checking again, so these conditions must hold before they run.
  if (params.cNamedArgs > params.cArgs || (params.cArgs != 0 && params.rgvarg == nullptr) ||
      (params.cNamedArgs != 0 && params.rgdispidNamedArgs == nullptr)) {
    return E_INVALIDARG;
  }
  const DispatchMethod* method = FindInvocable(memid, wFlags);
  if (method == nullptr) return DISP_E_MEMBERNOTFOUND;

  ArgumentSources source;
  HRESULT hr = PlaceArguments(*method, params, source, puArgErr);
  if (FAILED(hr)) return hr;
  MethodArguments arguments;
  // Holds the texts made from numbers. The arguments borrow them, so this array must outlive the
  // call below.
  std::array<support::WideString, kMaxParameters> converted;
  const ArgumentDefaults defaults{defaultNumber_.varDefaultValue.lVal,
                                  defaultText_.varDefaultValue.bstrVal};
  hr = ConvertArguments(*method, params, source, defaults, arguments, converted, puArgErr);
  if (FAILED(hr)) return hr;

  MethodResult result;
  // The instance arrives as an untyped pointer and is cast straight back, so it must be the
  // IZIMSecurity3 pointer itself, not another interface of the object.
  hr = method->call(*static_cast<IZIMSecurity3*>(pvInstance), arguments, result);
  // Takes ownership before the result is checked, so a string set by a failing method is freed
  // too.
  support::OwnedBstr text(result.text);
  if (FAILED(hr)) {
    FillException(pExcepInfo, hr);
    // The method's own HRESULT travels in the exception's scode; the return value only says that
    // the method was reached and failed.
    return DISP_E_EXCEPTION;
  }
  DeliverResult(method->resultType, std::move(text), result.flag, pVarResult);
  return S_OK;
}

}  // namespace

HRESULT CreateBuiltInTypeInfo(ITypeInfo** typeInfo) noexcept {
  return BuiltInTypeInfo::Create(typeInfo);
}

}  // namespace vmzim::com
