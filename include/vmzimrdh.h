// vmzimrdh.h - host header of the ZIMSecurityRDH security component.
//
// The component serves home-banking programs as an HBCI RDH security medium.
// Hosts reach it as COM class ZIMSecurityRDH with the interfaces IZIMSecurity,
// IZIMSecurity2 and the dual IZIMSecurity3.
//
// Windows: the component is a self-registering in-process COM server; this
// header takes the COM base types from the Windows SDK headers.
//
// Linux and other POSIX systems: the component is the shared library
// libvmzimrdh.so, loaded by path (dlopen). It exports DllGetClassObject,
// DllCanUnloadNow, DllRegisterServer, DllUnregisterServer and a small COM
// runtime (BSTR, error information, VARIANT) with Windows' names and
// semantics. There is no registry: DllRegisterServer and DllUnregisterServer
// return S_OK and change nothing; the error information's source ProgID,
// Velmont.ZIMSecurityRDH.1, comes from the library's own class table.
// IDispatch works without a type library: GetTypeInfo gives the library's
// own type information of IZIMSecurity3. The base types below are laid out
// exactly as on Windows (HRESULT and LONG are 32 bits wide, BSTR points to
// 16-bit units, VARIANT is 16 bytes on 32-bit and 24 bytes on 64-bit
// targets), and the interfaces use the plain C++ vtable ABI of g++.
// VMZIMRDH_PORTABLE_TYPES selects these definitions on Windows as well; the
// project's layout test uses it to compare them with the Windows headers'.
#ifndef VMZIMRDH_H
#define VMZIMRDH_H

#if defined(_WIN32) && !defined(VMZIMRDH_PORTABLE_TYPES)

#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>
#include <oleauto.h>
#include <olectl.h>  // DllRegisterServer, DllUnregisterServer

#define VMZIM_METHOD(name) virtual HRESULT STDMETHODCALLTYPE name

#else  // POSIX

#include <cstddef>
#include <cstdint>

typedef std::int32_t HRESULT;
typedef std::int32_t SCODE;
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef std::int32_t INT;
typedef std::uint32_t UINT;
typedef std::int32_t BOOL;
typedef std::uint32_t DWORD;
typedef std::uint16_t WORD;
typedef std::uint16_t USHORT;
typedef std::int16_t SHORT;
typedef std::uint8_t BYTE;
typedef char CHAR;
typedef std::int64_t LONGLONG;
typedef std::uint64_t ULONGLONG;
typedef float FLOAT;
typedef double DOUBLE;
typedef double DATE;
typedef std::uint32_t LCID;
typedef std::int32_t DISPID;
typedef DISPID MEMBERID;
typedef std::uint16_t VARTYPE;
typedef std::int16_t VARIANT_BOOL;
typedef char16_t OLECHAR;
typedef OLECHAR* BSTR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef void* PVOID;
typedef void* LPVOID;
typedef std::uintptr_t ULONG_PTR;
typedef DWORD HREFTYPE;

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

#define VMZIM_METHOD(name) virtual HRESULT name
// Windows' calling-convention markers; the plain C++ ABI needs none.
#ifndef STDMETHODCALLTYPE
#define STDMETHODCALLTYPE
#endif
#ifndef STDAPICALLTYPE
#define STDAPICALLTYPE
#endif

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = static_cast<HRESULT>(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT DISP_E_NONAMEDARGS = static_cast<HRESULT>(0x80020007u);
constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = static_cast<HRESULT>(0x8002802Bu);
constexpr HRESULT TYPE_E_LIBNOTREGISTERED = static_cast<HRESULT>(0x8002801Du);
constexpr HRESULT TYPE_E_BADMODULEKIND = static_cast<HRESULT>(0x800288BDu);

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_CARRAY = 28,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_RECORD = 36,
  VT_INT_PTR = 37,
  VT_UINT_PTR = 38,
  VT_VECTOR = 0x1000,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_RESERVED = 0x8000,
  VT_TYPEMASK = 0x0FFF,
};

constexpr WORD DISPATCH_METHOD = 1;
constexpr WORD DISPATCH_PROPERTYGET = 2;
constexpr WORD DISPATCH_PROPERTYPUT = 4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 8;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

struct IUnknown;
struct IDispatch;
struct ITypeInfo;
struct ITypeComp;
struct ITypeLib;
struct IRecordInfo;
struct SAFEARRAY;
struct VARDESC;

struct CY {
  LONGLONG int64;
};
struct DECIMAL {
  USHORT wReserved;
  BYTE scale;
  BYTE sign;
  ULONG Hi32;
  ULONGLONG Lo64;
};

// Windows' VARIANT: an 8-byte header and a union of values and pointers.
struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    CY cyVal;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    LONGLONG* pllVal;
    FLOAT* pfltVal;
    DOUBLE* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    VARIANT* pvarVal;
    PVOID byref;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    CHAR* pcVal;
    USHORT* puiVal;
    ULONG* pulVal;
    ULONGLONG* pullVal;
    INT* pintVal;
    UINT* puintVal;
    struct {
      PVOID pvRecord;
      IRecordInfo* pRecInfo;
    } brecVal;
  };
};
typedef VARIANT VARIANTARG;

struct DISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  PVOID pvReserved;
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};

// Type descriptions as ITypeInfo hands them out, laid out as in Windows'
// oaidl.h. Enumerations are int-sized, as with the Microsoft compiler.
struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

struct ARRAYDESC;
struct TYPEDESC {
  union {
    TYPEDESC* lptdesc;   // VT_PTR, VT_SAFEARRAY: the element type
    ARRAYDESC* lpadesc;  // VT_CARRAY
    HREFTYPE hreftype;   // VT_USERDEFINED
  };
  VARTYPE vt;
};

struct ARRAYDESC {
  TYPEDESC tdescElem;
  USHORT cDims;
  SAFEARRAYBOUND rgbounds[1];
};

struct PARAMDESCEX {
  ULONG cBytes;
  VARIANTARG varDefaultValue;
};
typedef PARAMDESCEX* LPPARAMDESCEX;

constexpr USHORT PARAMFLAG_NONE = 0x00;
constexpr USHORT PARAMFLAG_FIN = 0x01;
constexpr USHORT PARAMFLAG_FOUT = 0x02;
constexpr USHORT PARAMFLAG_FLCID = 0x04;
constexpr USHORT PARAMFLAG_FRETVAL = 0x08;
constexpr USHORT PARAMFLAG_FOPT = 0x10;
constexpr USHORT PARAMFLAG_FHASDEFAULT = 0x20;
constexpr USHORT PARAMFLAG_FHASCUSTDATA = 0x40;

struct PARAMDESC {
  LPPARAMDESCEX pparamdescex;  // the default value when PARAMFLAG_FHASDEFAULT
  USHORT wParamFlags;
};

struct IDLDESC {
  ULONG_PTR dwReserved;
  USHORT wIDLFlags;
};

struct ELEMDESC {
  TYPEDESC tdesc;
  union {
    IDLDESC idldesc;
    PARAMDESC paramdesc;
  };
};

enum TYPEKIND {
  TKIND_ENUM = 0,
  TKIND_RECORD = 1,
  TKIND_MODULE = 2,
  TKIND_INTERFACE = 3,
  TKIND_DISPATCH = 4,
  TKIND_COCLASS = 5,
  TKIND_ALIAS = 6,
  TKIND_UNION = 7,
  TKIND_MAX = 8,
};

enum TYPEFLAGS {
  TYPEFLAG_FAPPOBJECT = 0x1,
  TYPEFLAG_FCANCREATE = 0x2,
  TYPEFLAG_FLICENSED = 0x4,
  TYPEFLAG_FPREDECLID = 0x8,
  TYPEFLAG_FHIDDEN = 0x10,
  TYPEFLAG_FCONTROL = 0x20,
  TYPEFLAG_FDUAL = 0x40,
  TYPEFLAG_FNONEXTENSIBLE = 0x80,
  TYPEFLAG_FOLEAUTOMATION = 0x100,
  TYPEFLAG_FRESTRICTED = 0x200,
  TYPEFLAG_FAGGREGATABLE = 0x400,
  TYPEFLAG_FREPLACEABLE = 0x800,
  TYPEFLAG_FDISPATCHABLE = 0x1000,
  TYPEFLAG_FREVERSEBIND = 0x2000,
  TYPEFLAG_FPROXY = 0x4000,
};

struct TYPEATTR {
  GUID guid;
  LCID lcid;
  DWORD dwReserved;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  LPOLESTR lpstrSchema;
  ULONG cbSizeInstance;
  TYPEKIND typekind;
  WORD cFuncs;
  WORD cVars;
  WORD cImplTypes;
  WORD cbSizeVft;
  WORD cbAlignment;
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  TYPEDESC tdescAlias;
  IDLDESC idldescType;
};

enum FUNCKIND {
  FUNC_VIRTUAL = 0,
  FUNC_PUREVIRTUAL = 1,
  FUNC_NONVIRTUAL = 2,
  FUNC_STATIC = 3,
  FUNC_DISPATCH = 4,
};

enum INVOKEKIND {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8,
};

enum CALLCONV {
  CC_FASTCALL = 0,
  CC_CDECL = 1,
  CC_MSCPASCAL = 2,
  CC_PASCAL = CC_MSCPASCAL,
  CC_MACPASCAL = 3,
  CC_STDCALL = 4,
  CC_FPFASTCALL = 5,
  CC_SYSCALL = 6,
  CC_MPWCDECL = 7,
  CC_MPWPASCAL = 8,
  CC_MAX = 9,
};

struct FUNCDESC {
  MEMBERID memid;
  SCODE* lprgscode;
  ELEMDESC* lprgelemdescParam;
  FUNCKIND funckind;
  INVOKEKIND invkind;
  CALLCONV callconv;
  SHORT cParams;
  SHORT cParamsOpt;
  SHORT oVft;
  SHORT cScodes;
  ELEMDESC elemdescFunc;
  WORD wFuncFlags;
};

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_ITypeInfo = {0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_ITypeInfo2 = {0x00020412, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_ITypeLib = {0x00020402, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IErrorInfo = {
    0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_ICreateErrorInfo = {
    0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_ISupportErrorInfo = {
    0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

struct IUnknown {
  VMZIM_METHOD(QueryInterface)(REFIID riid, void** ppvObject) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};

struct IDispatch : public IUnknown {
  VMZIM_METHOD(GetTypeInfoCount)(UINT* pctinfo) = 0;
  VMZIM_METHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  VMZIM_METHOD(GetIDsOfNames)
  (REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
  VMZIM_METHOD(Invoke)
  (DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
};

// Windows' slot order. Descriptions handed out by GetTypeAttr and
// GetFuncDesc stay owned by the type information: give them back with
// ReleaseTypeAttr and ReleaseFuncDesc, before the last Release.
struct ITypeInfo : public IUnknown {
  VMZIM_METHOD(GetTypeAttr)(TYPEATTR** ppTypeAttr) = 0;
  VMZIM_METHOD(GetTypeComp)(ITypeComp** ppTComp) = 0;
  VMZIM_METHOD(GetFuncDesc)(UINT index, FUNCDESC** ppFuncDesc) = 0;
  VMZIM_METHOD(GetVarDesc)(UINT index, VARDESC** ppVarDesc) = 0;
  VMZIM_METHOD(GetNames)(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) = 0;
  VMZIM_METHOD(GetRefTypeOfImplType)(UINT index, HREFTYPE* pRefType) = 0;
  VMZIM_METHOD(GetImplTypeFlags)(UINT index, INT* pImplTypeFlags) = 0;
  VMZIM_METHOD(GetIDsOfNames)(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) = 0;
  VMZIM_METHOD(Invoke)
  (PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
   EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
  VMZIM_METHOD(GetDocumentation)
  (MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
   BSTR* pBstrHelpFile) = 0;
  VMZIM_METHOD(GetDllEntry)
  (MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName, BSTR* pBstrName, WORD* pwOrdinal) = 0;
  VMZIM_METHOD(GetRefTypeInfo)(HREFTYPE hRefType, ITypeInfo** ppTInfo) = 0;
  VMZIM_METHOD(AddressOfMember)(MEMBERID memid, INVOKEKIND invKind, PVOID* ppv) = 0;
  VMZIM_METHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, PVOID* ppvObj) = 0;
  VMZIM_METHOD(GetMops)(MEMBERID memid, BSTR* pBstrMops) = 0;
  VMZIM_METHOD(GetContainingTypeLib)(ITypeLib** ppTLib, UINT* pIndex) = 0;
  virtual void ReleaseTypeAttr(TYPEATTR* pTypeAttr) = 0;
  virtual void ReleaseFuncDesc(FUNCDESC* pFuncDesc) = 0;
  virtual void ReleaseVarDesc(VARDESC* pVarDesc) = 0;
};

struct IErrorInfo : public IUnknown {
  VMZIM_METHOD(GetGUID)(GUID* pGUID) = 0;
  VMZIM_METHOD(GetSource)(BSTR* pBstrSource) = 0;
  VMZIM_METHOD(GetDescription)(BSTR* pBstrDescription) = 0;
  VMZIM_METHOD(GetHelpFile)(BSTR* pBstrHelpFile) = 0;
  VMZIM_METHOD(GetHelpContext)(DWORD* pdwHelpContext) = 0;
};

struct ICreateErrorInfo : public IUnknown {
  VMZIM_METHOD(SetGUID)(REFGUID rguid) = 0;
  VMZIM_METHOD(SetSource)(LPOLESTR szSource) = 0;
  VMZIM_METHOD(SetDescription)(LPOLESTR szDescription) = 0;
  VMZIM_METHOD(SetHelpFile)(LPOLESTR szHelpFile) = 0;
  VMZIM_METHOD(SetHelpContext)(DWORD dwHelpContext) = 0;
};

struct ISupportErrorInfo : public IUnknown {
  VMZIM_METHOD(InterfaceSupportsErrorInfo)(REFIID riid) = 0;
};

struct IClassFactory : public IUnknown {
  VMZIM_METHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  VMZIM_METHOD(LockServer)(BOOL fLock) = 0;
};

#if defined(__GNUC__)
#define VMZIM_EXPORT __attribute__((visibility("default")))
#else
#define VMZIM_EXPORT
#endif

// The runtime functions exported by libvmzimrdh.so, with Windows' semantics.
// VariantClear frees a BSTR and releases an interface pointer that the
// variant owns and leaves VT_EMPTY; a by-reference variant only loses its
// type. The runtime has no SAFEARRAY or record support: VariantClear leaves
// such a variant unchanged and returns DISP_E_BADVARTYPE, as it does for a
// type that is not a variant type.
extern "C" {
VMZIM_EXPORT BSTR SysAllocString(const OLECHAR* psz);
VMZIM_EXPORT BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
VMZIM_EXPORT void SysFreeString(BSTR bstrString);
VMZIM_EXPORT UINT SysStringLen(BSTR pbstr);
VMZIM_EXPORT UINT SysStringByteLen(BSTR bstr);
VMZIM_EXPORT HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);
VMZIM_EXPORT HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
VMZIM_EXPORT HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
VMZIM_EXPORT void VariantInit(VARIANTARG* pvarg);
VMZIM_EXPORT HRESULT VariantClear(VARIANTARG* pvarg);
VMZIM_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
VMZIM_EXPORT HRESULT DllCanUnloadNow();
VMZIM_EXPORT HRESULT DllRegisterServer();
VMZIM_EXPORT HRESULT DllUnregisterServer();
}

#endif  // POSIX

// Identifiers of the component; the same on every platform.
// Library vmZIMRDH, version 1.0.
inline constexpr GUID LIBID_vmZIMRDH = {
    0x80CD855A, 0xFBF6, 0x4E3A, {0x84, 0x18, 0x8D, 0x35, 0xD6, 0x76, 0xA0, 0x61}};
inline constexpr CLSID CLSID_ZIMSecurityRDH = {
    0xBE3C7C6D, 0xB921, 0x43D5, {0x8C, 0xC2, 0x3A, 0xAC, 0x9F, 0x5D, 0x7C, 0xFD}};
inline constexpr IID IID_IZIMSecurity = {
    0x50BAACE9, 0xD978, 0x4108, {0xAA, 0x9B, 0xCA, 0xFC, 0xA7, 0xAE, 0xBA, 0xD9}};
inline constexpr IID IID_IZIMSecurity2 = {
    0xAA6C1936, 0x23E6, 0x45F8, {0xA2, 0xCE, 0x06, 0x6F, 0x1B, 0x5B, 0x56, 0xF9}};
inline constexpr IID IID_IZIMSecurity3 = {
    0xE1E1A2D2, 0xDC7B, 0x4FA4, {0x8C, 0x9F, 0x99, 0xE1, 0x54, 0xAF, 0xE9, 0x7B}};

// The interface's constants, as C++ enumerations that convert to LONG where
// a method takes one.
namespace vmzim {

// nKeyID: the six keys of a contact.
enum KeyId : LONG {
  kUserSignatureKey = 129,
  kUserCipherKey = 134,
  kNewUserCipherKey = 142,     // pending, replaces kUserCipherKey when activated
  kNewUserSignatureKey = 143,  // pending, replaces kUserSignatureKey when activated
  kBankSignatureKey = 145,
  kBankCipherKey = 150,
};

// nKeyAttributeID of KeyAttribute; the answer is decimal text, the modulus
// 192 hexadecimal digits. Any other id answers a null string.
enum KeyAttributeId : LONG {
  kStatusAttribute = 1,
  kKeyNumberAttribute = 6,
  kKeyVersionAttribute = 7,
  kModulusAttribute = 8,
};

// A key's status, as KeyAttribute(id, kStatusAttribute) answers it; a key
// file may store other numbers too. Named as KeyStatus::Active.
enum KeyStatus : LONG {
  Inactive = 7,
  Empty = 8,
  Active = 16,
};

}  // namespace vmzim

// The fourteen methods, in slot order. Strings are borrowed on the way in;
// out-strings are new BSTRs that the caller frees with SysFreeString.
#define VMZIM_SECURITY_METHODS                                                                     \
  VMZIM_METHOD(put_Parameter)(BSTR sName, BSTR value) = 0;                                         \
  VMZIM_METHOD(get_Parameter)(BSTR sName, BSTR * ps) = 0;                                          \
  VMZIM_METHOD(Authenticate)(BSTR sSecurityMediaID, BSTR sPassphrase) = 0;                         \
  VMZIM_METHOD(EncryptSessionKey)(LONG nKeyID, BSTR sHexSessionKey, BSTR * psHexCryptogram) = 0;   \
  VMZIM_METHOD(DecryptSessionKey)(LONG nKeyID, BSTR sHexCryptogram, BSTR * psHexSessionKey) = 0;   \
  VMZIM_METHOD(SignMessageDigest)(LONG nKeyID, BSTR sHexMessageDigest, BSTR * psHexSignature) = 0; \
  VMZIM_METHOD(VerifySignature)                                                                    \
  (LONG nKeyID, BSTR sHexMessageDigest, BSTR sHexSignature, VARIANT_BOOL * pfGood) = 0;            \
  VMZIM_METHOD(ImportPublicKey)                                                                    \
  (LONG nKeyID, LONG nKeyNumber, LONG nKeyVersion, BSTR sHexPublicModulus, LONG nCertificateType,  \
   BSTR sHexCertificate) = 0;                                                                      \
  VMZIM_METHOD(get_KeyAttribute)(LONG nKeyID, LONG nKeyAttributeID, BSTR * ps) = 0;                \
  VMZIM_METHOD(GeneratePrivateKey)(LONG nKeyID) = 0;                                               \
  VMZIM_METHOD(ActivateKey)(LONG nKeyID) = 0;                                                      \
  VMZIM_METHOD(ChangePassphrase)(BSTR sNewPassphrase) = 0;

struct IZIMSecurity : public IUnknown {
  VMZIM_SECURITY_METHODS
};

struct IZIMSecurity2 : public IZIMSecurity {
  VMZIM_METHOD(EraseKey)(LONG nKeyID) = 0;
  VMZIM_METHOD(DeactivateKey)(LONG nKeyID) = 0;
};

struct IZIMSecurity3 : public IDispatch {
  VMZIM_SECURITY_METHODS
  VMZIM_METHOD(EraseKey)(LONG nKeyID) = 0;
  VMZIM_METHOD(DeactivateKey)(LONG nKeyID) = 0;
};

#undef VMZIM_SECURITY_METHODS

#endif  // VMZIMRDH_H
