/* vmzimrdh.h - host header of the ZIMSecurityRDH security component.
 *
 * The component serves home-banking programs as an HBCI RDH security medium.
 * Hosts reach it as COM class ZIMSecurityRDH with the interfaces IZIMSecurity,
 * IZIMSecurity2 and the dual IZIMSecurity3.
 *
 * The header serves C and C++ hosts from one set of definitions. C++ sees
 * each interface as a struct of pure virtual methods; C sees the form COM
 * headers give C (a struct whose lpVtbl points to a table of function
 * pointers, each taking the interface pointer first as This), laid out
 * identically:
 *   C++:  medium->SignMessageDigest(129, digest, &signature)
 *   C:    medium->lpVtbl->SignMessageDigest(medium, 129, digest, &signature)
 * C needs C11 (anonymous unions) and sees REFIID and REFGUID as pointers,
 * as with the Windows headers: IsEqualGUID(&a, &b). The interface constants
 * are vmzim::kUserSignatureKey and vmzim::KeyStatus::Active in C++,
 * vmzim_kUserSignatureKey and vmzim_KeyStatusActive in C.
 *
 * Windows: the component is a self-registering in-process COM server; this
 * header takes the COM base types from the Windows SDK headers.
 *
 * Linux and other POSIX systems: the component is the shared library
 * libvmzimrdh.so, loaded by path (dlopen). It exports DllGetClassObject,
 * DllCanUnloadNow, DllRegisterServer, DllUnregisterServer and a small COM
 * runtime (BSTR, error information, VARIANT) with Windows' names and
 * semantics. There is no registry: DllRegisterServer and DllUnregisterServer
 * return S_OK and change nothing; the error information's source ProgID,
 * Velmont.ZIMSecurityRDH.1, comes from the library's own class table.
 * IDispatch works without a type library: GetTypeInfo gives the library's
 * own type information of IZIMSecurity3. The base types below are laid out
 * exactly as on Windows (HRESULT and LONG are 32 bits wide, BSTR points to
 * 16-bit units, VARIANT is 16 bytes on 32-bit and 24 bytes on 64-bit
 * targets), and the interfaces use the plain vtable ABI of g++ (for C, the
 * same table of function pointers).
 * VMZIMRDH_PORTABLE_TYPES selects these definitions on Windows as well; the
 * project's layout test uses it to compare them with the Windows headers'.
 */
#ifndef VMZIMRDH_H
#define VMZIMRDH_H

/* How an interface is declared, in C++ and in C (after the Windows headers'
 * DECLARE_INTERFACE): VMZIM_SELF names the interface being declared, each
 * method list is written once with VMZIM_METHOD and VMZIM_THIS/VMZIM_THIS_,
 * and C repeats the base interfaces' lists (VMZIM_BASE) where C++ derives. */
#if defined(_WIN32) && !defined(VMZIMRDH_PORTABLE_TYPES)
#define VMZIM_CALL STDMETHODCALLTYPE
#else
#define VMZIM_CALL
#endif
#ifdef __cplusplus
#define VMZIM_INTERFACE(name, base) struct name : public base {
#define VMZIM_ROOT_INTERFACE(name) struct name {
#define VMZIM_END_INTERFACE }
#define VMZIM_BASE(methods)
#define VMZIM_METHOD_(type, name) virtual type VMZIM_CALL name
#define VMZIM_PURE = 0
#define VMZIM_THIS void
#define VMZIM_THIS_
#else
#define VMZIM_INTERFACE(name, base) VMZIM_ROOT_INTERFACE(name)
#define VMZIM_ROOT_INTERFACE(name)      \
  typedef struct name##Vtbl name##Vtbl; \
  struct name {                         \
    const name##Vtbl* lpVtbl;           \
  };                                    \
  struct name##Vtbl {
#define VMZIM_END_INTERFACE }
#define VMZIM_BASE(methods) methods
#define VMZIM_METHOD_(type, name) type(VMZIM_CALL* name)
#define VMZIM_PURE
#define VMZIM_THIS VMZIM_SELF* This
#define VMZIM_THIS_ VMZIM_SELF *This,
#endif
#define VMZIM_METHOD(name) VMZIM_METHOD_(HRESULT, name)

/* Constants and identifiers: constexpr objects in C++, static constants and
 * enumerators in C. */
#ifdef __cplusplus
#define VMZIM_GUID(type, name, d1, d2, d3, ...) \
  inline constexpr type name = {d1, d2, d3, {__VA_ARGS__}};
#else
#define VMZIM_GUID(type, name, d1, d2, d3, ...) \
  static const type name = {d1, d2, d3, {__VA_ARGS__}};
#endif

#if defined(_WIN32) && !defined(VMZIMRDH_PORTABLE_TYPES)

#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>
#include <oleauto.h>
#include <olectl.h> /* DllRegisterServer, DllUnregisterServer */

#else /* POSIX */

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#else
#include <stddef.h>
#include <stdint.h>
#endif

typedef int32_t HRESULT;
typedef int32_t SCODE;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int32_t BOOL;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint16_t USHORT;
typedef int16_t SHORT;
typedef uint8_t BYTE;
typedef char CHAR;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef float FLOAT;
typedef double DOUBLE;
typedef double DATE;
typedef uint32_t LCID;
typedef int32_t DISPID;
typedef DISPID MEMBERID;
typedef uint16_t VARTYPE;
typedef int16_t VARIANT_BOOL;
#ifdef __cplusplus
typedef char16_t OLECHAR;
#else
typedef uint16_t OLECHAR; /* char16_t of C11's <uchar.h> */
#endif
typedef OLECHAR* BSTR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef void* PVOID;
typedef void* LPVOID;
typedef uintptr_t ULONG_PTR;
typedef DWORD HREFTYPE;

typedef struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;

#ifdef __cplusplus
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
#else
typedef const GUID* REFGUID;
typedef const IID* REFIID;
typedef const CLSID* REFCLSID;

static inline int IsEqualGUID(REFGUID a, REFGUID b) {
  int i;
  if (a->Data1 != b->Data1 || a->Data2 != b->Data2 || a->Data3 != b->Data3) return 0;
  for (i = 0; i < 8; ++i) {
    if (a->Data4[i] != b->Data4[i]) return 0;
  }
  return 1;
}
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)
#endif

/* Windows' calling-convention markers; the plain ABI needs none. */
#ifndef STDMETHODCALLTYPE
#define STDMETHODCALLTYPE
#endif
#ifndef STDAPICALLTYPE
#define STDAPICALLTYPE
#endif

/* As Windows' winerror.h: each an HRESULT constant. */
#define VMZIM_HRESULT(value) ((HRESULT)(value##u))
#define S_OK VMZIM_HRESULT(0x00000000)
#define S_FALSE VMZIM_HRESULT(0x00000001)
#define E_UNEXPECTED VMZIM_HRESULT(0x8000FFFF)
#define E_NOTIMPL VMZIM_HRESULT(0x80004001)
#define E_NOINTERFACE VMZIM_HRESULT(0x80004002)
#define E_POINTER VMZIM_HRESULT(0x80004003)
#define E_FAIL VMZIM_HRESULT(0x80004005)
#define E_OUTOFMEMORY VMZIM_HRESULT(0x8007000E)
#define E_INVALIDARG VMZIM_HRESULT(0x80070057)
#define CLASS_E_NOAGGREGATION VMZIM_HRESULT(0x80040110)
#define CLASS_E_CLASSNOTAVAILABLE VMZIM_HRESULT(0x80040111)
#define DISP_E_UNKNOWNINTERFACE VMZIM_HRESULT(0x80020001)
#define DISP_E_MEMBERNOTFOUND VMZIM_HRESULT(0x80020003)
#define DISP_E_PARAMNOTFOUND VMZIM_HRESULT(0x80020004)
#define DISP_E_TYPEMISMATCH VMZIM_HRESULT(0x80020005)
#define DISP_E_UNKNOWNNAME VMZIM_HRESULT(0x80020006)
#define DISP_E_NONAMEDARGS VMZIM_HRESULT(0x80020007)
#define DISP_E_BADVARTYPE VMZIM_HRESULT(0x80020008)
#define DISP_E_EXCEPTION VMZIM_HRESULT(0x80020009)
#define DISP_E_OVERFLOW VMZIM_HRESULT(0x8002000A)
#define DISP_E_BADINDEX VMZIM_HRESULT(0x8002000B)
#define DISP_E_BADPARAMCOUNT VMZIM_HRESULT(0x8002000E)
#define TYPE_E_ELEMENTNOTFOUND VMZIM_HRESULT(0x8002802B)
#define TYPE_E_LIBNOTREGISTERED VMZIM_HRESULT(0x8002801D)
#define TYPE_E_BADMODULEKIND VMZIM_HRESULT(0x800288BD)

#define SUCCEEDED(hr) ((HRESULT)(hr) >= 0)
#define FAILED(hr) ((HRESULT)(hr) < 0)

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

/* An enumeration with a fixed underlying type in C++; C enumerations are
 * int-sized. */
#ifdef __cplusplus
#define VMZIM_ENUM(name, type) enum name : type
#else
#define VMZIM_ENUM(name, type) enum name
#endif

VMZIM_ENUM(VARENUM, VARTYPE){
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

#define DISPATCH_METHOD ((WORD)1)
#define DISPATCH_PROPERTYGET ((WORD)2)
#define DISPATCH_PROPERTYPUT ((WORD)4)
#define DISPATCH_PROPERTYPUTREF ((WORD)8)
#define DISPID_UNKNOWN ((DISPID)-1)
#define DISPID_PROPERTYPUT ((DISPID)-3)
#define MEMBERID_NIL DISPID_UNKNOWN

typedef struct IUnknown IUnknown;
typedef struct IDispatch IDispatch;
typedef struct ITypeInfo ITypeInfo;
typedef struct ITypeComp ITypeComp;
typedef struct ITypeLib ITypeLib;
typedef struct IRecordInfo IRecordInfo;
typedef struct IErrorInfo IErrorInfo;
typedef struct ICreateErrorInfo ICreateErrorInfo;
typedef struct ISupportErrorInfo ISupportErrorInfo;
typedef struct IClassFactory IClassFactory;
typedef struct SAFEARRAY SAFEARRAY;
typedef struct VARDESC VARDESC;

typedef struct CY {
  LONGLONG int64;
} CY;
typedef struct DECIMAL {
  USHORT wReserved;
  BYTE scale;
  BYTE sign;
  ULONG Hi32;
  ULONGLONG Lo64;
} DECIMAL;

/* Windows' VARIANT: an 8-byte header and a union of values and pointers. */
typedef struct VARIANT VARIANT;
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

typedef struct DISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
} DISPPARAMS;

typedef struct EXCEPINFO EXCEPINFO;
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

/* Type descriptions as ITypeInfo hands them out, laid out as in Windows'
 * oaidl.h. Enumerations are int-sized, as with the Microsoft compiler. */
typedef struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
} SAFEARRAYBOUND;

typedef struct ARRAYDESC ARRAYDESC;
typedef struct TYPEDESC TYPEDESC;
struct TYPEDESC {
  union {
    TYPEDESC* lptdesc;  /* VT_PTR, VT_SAFEARRAY: the element type */
    ARRAYDESC* lpadesc; /* VT_CARRAY */
    HREFTYPE hreftype;  /* VT_USERDEFINED */
  };
  VARTYPE vt;
};

struct ARRAYDESC {
  TYPEDESC tdescElem;
  USHORT cDims;
  SAFEARRAYBOUND rgbounds[1];
};

typedef struct PARAMDESCEX {
  ULONG cBytes;
  VARIANTARG varDefaultValue;
} PARAMDESCEX;
typedef PARAMDESCEX* LPPARAMDESCEX;

#define PARAMFLAG_NONE ((USHORT)0x00)
#define PARAMFLAG_FIN ((USHORT)0x01)
#define PARAMFLAG_FOUT ((USHORT)0x02)
#define PARAMFLAG_FLCID ((USHORT)0x04)
#define PARAMFLAG_FRETVAL ((USHORT)0x08)
#define PARAMFLAG_FOPT ((USHORT)0x10)
#define PARAMFLAG_FHASDEFAULT ((USHORT)0x20)
#define PARAMFLAG_FHASCUSTDATA ((USHORT)0x40)

typedef struct PARAMDESC {
  LPPARAMDESCEX pparamdescex; /* the default value when PARAMFLAG_FHASDEFAULT */
  USHORT wParamFlags;
} PARAMDESC;

typedef struct IDLDESC {
  ULONG_PTR dwReserved;
  USHORT wIDLFlags;
} IDLDESC;

typedef struct ELEMDESC {
  TYPEDESC tdesc;
  union {
    IDLDESC idldesc;
    PARAMDESC paramdesc;
  };
} ELEMDESC;

typedef enum TYPEKIND {
  TKIND_ENUM = 0,
  TKIND_RECORD = 1,
  TKIND_MODULE = 2,
  TKIND_INTERFACE = 3,
  TKIND_DISPATCH = 4,
  TKIND_COCLASS = 5,
  TKIND_ALIAS = 6,
  TKIND_UNION = 7,
  TKIND_MAX = 8,
} TYPEKIND;

typedef enum TYPEFLAGS {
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
} TYPEFLAGS;

typedef struct TYPEATTR {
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
} TYPEATTR;

typedef enum FUNCKIND {
  FUNC_VIRTUAL = 0,
  FUNC_PUREVIRTUAL = 1,
  FUNC_NONVIRTUAL = 2,
  FUNC_STATIC = 3,
  FUNC_DISPATCH = 4,
} FUNCKIND;

typedef enum INVOKEKIND {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8,
} INVOKEKIND;

typedef enum CALLCONV {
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
} CALLCONV;

typedef struct FUNCDESC {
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
} FUNCDESC;

VMZIM_GUID(IID, IID_IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46)
VMZIM_GUID(IID, IID_IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46)
VMZIM_GUID(IID, IID_IDispatch, 0x00020400, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46)
VMZIM_GUID(IID, IID_ITypeInfo, 0x00020401, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46)
VMZIM_GUID(IID, IID_ITypeInfo2, 0x00020412, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46)
VMZIM_GUID(IID, IID_ITypeLib, 0x00020402, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46)
VMZIM_GUID(IID, IID_IErrorInfo, 0x1CF2B120, 0x547D, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B,
           0xD1, 0x19)
VMZIM_GUID(IID, IID_ICreateErrorInfo, 0x22F03340, 0x547D, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B,
           0x2B, 0xD1, 0x19)
VMZIM_GUID(IID, IID_ISupportErrorInfo, 0xDF0B3D60, 0x548F, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B,
           0x2B, 0xD1, 0x19)
VMZIM_GUID(GUID, GUID_NULL, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)

#endif /* POSIX */

/* The method lists, each in slot order. On Windows the SDK declares the
 * base interfaces; their lists serve the C form of the component's own. */
#define VMZIM_IUNKNOWN_METHODS                                                        \
  VMZIM_METHOD(QueryInterface)(VMZIM_THIS_ REFIID riid, void** ppvObject) VMZIM_PURE; \
  VMZIM_METHOD_(ULONG, AddRef)(VMZIM_THIS) VMZIM_PURE;                                \
  VMZIM_METHOD_(ULONG, Release)(VMZIM_THIS) VMZIM_PURE;

#define VMZIM_IDISPATCH_METHODS                                                                    \
  VMZIM_METHOD(GetTypeInfoCount)(VMZIM_THIS_ UINT * pctinfo) VMZIM_PURE;                           \
  VMZIM_METHOD(GetTypeInfo)(VMZIM_THIS_ UINT iTInfo, LCID lcid, ITypeInfo * *ppTInfo) VMZIM_PURE;  \
  VMZIM_METHOD(GetIDsOfNames)                                                                      \
  (VMZIM_THIS_ REFIID riid, LPOLESTR * rgszNames, UINT cNames, LCID lcid, DISPID * rgDispId)       \
      VMZIM_PURE;                                                                                  \
  VMZIM_METHOD(Invoke)                                                                             \
  (VMZIM_THIS_ DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS * pDispParams, \
   VARIANT * pVarResult, EXCEPINFO * pExcepInfo, UINT * puArgErr) VMZIM_PURE;

#if !defined(_WIN32) || defined(VMZIMRDH_PORTABLE_TYPES)

#define VMZIM_SELF IUnknown
VMZIM_ROOT_INTERFACE(IUnknown)
VMZIM_IUNKNOWN_METHODS
VMZIM_END_INTERFACE;
#undef VMZIM_SELF

#define VMZIM_SELF IDispatch
VMZIM_INTERFACE(IDispatch, IUnknown)
VMZIM_BASE(VMZIM_IUNKNOWN_METHODS)
VMZIM_IDISPATCH_METHODS
VMZIM_END_INTERFACE;
#undef VMZIM_SELF

/* Windows' slot order. Descriptions handed out by GetTypeAttr and
 * GetFuncDesc stay owned by the type information: give them back with
 * ReleaseTypeAttr and ReleaseFuncDesc, before the last Release. */
#define VMZIM_SELF ITypeInfo
VMZIM_INTERFACE(ITypeInfo, IUnknown)
VMZIM_BASE(VMZIM_IUNKNOWN_METHODS)
VMZIM_METHOD(GetTypeAttr)(VMZIM_THIS_ TYPEATTR** ppTypeAttr) VMZIM_PURE;
VMZIM_METHOD(GetTypeComp)(VMZIM_THIS_ ITypeComp** ppTComp) VMZIM_PURE;
VMZIM_METHOD(GetFuncDesc)(VMZIM_THIS_ UINT index, FUNCDESC** ppFuncDesc) VMZIM_PURE;
VMZIM_METHOD(GetVarDesc)(VMZIM_THIS_ UINT index, VARDESC** ppVarDesc) VMZIM_PURE;
VMZIM_METHOD(GetNames)
(VMZIM_THIS_ MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) VMZIM_PURE;
VMZIM_METHOD(GetRefTypeOfImplType)(VMZIM_THIS_ UINT index, HREFTYPE* pRefType) VMZIM_PURE;
VMZIM_METHOD(GetImplTypeFlags)(VMZIM_THIS_ UINT index, INT* pImplTypeFlags) VMZIM_PURE;
VMZIM_METHOD(GetIDsOfNames)
(VMZIM_THIS_ LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) VMZIM_PURE;
VMZIM_METHOD(Invoke)
(VMZIM_THIS_ PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
 VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) VMZIM_PURE;
VMZIM_METHOD(GetDocumentation)
(VMZIM_THIS_ MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
 BSTR* pBstrHelpFile) VMZIM_PURE;
VMZIM_METHOD(GetDllEntry)
(VMZIM_THIS_ MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName, BSTR* pBstrName,
 WORD* pwOrdinal) VMZIM_PURE;
VMZIM_METHOD(GetRefTypeInfo)(VMZIM_THIS_ HREFTYPE hRefType, ITypeInfo** ppTInfo) VMZIM_PURE;
VMZIM_METHOD(AddressOfMember)
(VMZIM_THIS_ MEMBERID memid, INVOKEKIND invKind, PVOID* ppv) VMZIM_PURE;
VMZIM_METHOD(CreateInstance)
(VMZIM_THIS_ IUnknown* pUnkOuter, REFIID riid, PVOID* ppvObj) VMZIM_PURE;
VMZIM_METHOD(GetMops)(VMZIM_THIS_ MEMBERID memid, BSTR* pBstrMops) VMZIM_PURE;
VMZIM_METHOD(GetContainingTypeLib)(VMZIM_THIS_ ITypeLib** ppTLib, UINT* pIndex) VMZIM_PURE;
VMZIM_METHOD_(void, ReleaseTypeAttr)(VMZIM_THIS_ TYPEATTR* pTypeAttr) VMZIM_PURE;
VMZIM_METHOD_(void, ReleaseFuncDesc)(VMZIM_THIS_ FUNCDESC* pFuncDesc) VMZIM_PURE;
VMZIM_METHOD_(void, ReleaseVarDesc)(VMZIM_THIS_ VARDESC* pVarDesc) VMZIM_PURE;
VMZIM_END_INTERFACE;
#undef VMZIM_SELF

#define VMZIM_SELF IErrorInfo
VMZIM_INTERFACE(IErrorInfo, IUnknown)
VMZIM_BASE(VMZIM_IUNKNOWN_METHODS)
VMZIM_METHOD(GetGUID)(VMZIM_THIS_ GUID* pGUID) VMZIM_PURE;
VMZIM_METHOD(GetSource)(VMZIM_THIS_ BSTR* pBstrSource) VMZIM_PURE;
VMZIM_METHOD(GetDescription)(VMZIM_THIS_ BSTR* pBstrDescription) VMZIM_PURE;
VMZIM_METHOD(GetHelpFile)(VMZIM_THIS_ BSTR* pBstrHelpFile) VMZIM_PURE;
VMZIM_METHOD(GetHelpContext)(VMZIM_THIS_ DWORD* pdwHelpContext) VMZIM_PURE;
VMZIM_END_INTERFACE;
#undef VMZIM_SELF

#define VMZIM_SELF ICreateErrorInfo
VMZIM_INTERFACE(ICreateErrorInfo, IUnknown)
VMZIM_BASE(VMZIM_IUNKNOWN_METHODS)
VMZIM_METHOD(SetGUID)(VMZIM_THIS_ REFGUID rguid) VMZIM_PURE;
VMZIM_METHOD(SetSource)(VMZIM_THIS_ LPOLESTR szSource) VMZIM_PURE;
VMZIM_METHOD(SetDescription)(VMZIM_THIS_ LPOLESTR szDescription) VMZIM_PURE;
VMZIM_METHOD(SetHelpFile)(VMZIM_THIS_ LPOLESTR szHelpFile) VMZIM_PURE;
VMZIM_METHOD(SetHelpContext)(VMZIM_THIS_ DWORD dwHelpContext) VMZIM_PURE;
VMZIM_END_INTERFACE;
#undef VMZIM_SELF

#define VMZIM_SELF ISupportErrorInfo
VMZIM_INTERFACE(ISupportErrorInfo, IUnknown)
VMZIM_BASE(VMZIM_IUNKNOWN_METHODS)
VMZIM_METHOD(InterfaceSupportsErrorInfo)(VMZIM_THIS_ REFIID riid) VMZIM_PURE;
VMZIM_END_INTERFACE;
#undef VMZIM_SELF

#define VMZIM_SELF IClassFactory
VMZIM_INTERFACE(IClassFactory, IUnknown)
VMZIM_BASE(VMZIM_IUNKNOWN_METHODS)
VMZIM_METHOD(CreateInstance)
(VMZIM_THIS_ IUnknown* pUnkOuter, REFIID riid, void** ppvObject) VMZIM_PURE;
VMZIM_METHOD(LockServer)(VMZIM_THIS_ BOOL fLock) VMZIM_PURE;
VMZIM_END_INTERFACE;
#undef VMZIM_SELF

#if defined(__GNUC__)
#define VMZIM_EXPORT __attribute__((visibility("default")))
#else
#define VMZIM_EXPORT
#endif

/* The runtime functions exported by libvmzimrdh.so, with Windows' semantics.
 * VariantClear frees a BSTR and releases an interface pointer that the
 * variant owns and leaves VT_EMPTY; a by-reference variant only loses its
 * type. The runtime has no SAFEARRAY or record support: VariantClear leaves
 * such a variant unchanged and returns DISP_E_BADVARTYPE, as it does for a
 * type that is not a variant type. */
#ifdef __cplusplus
extern "C" {
#endif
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
VMZIM_EXPORT HRESULT DllCanUnloadNow(void);
VMZIM_EXPORT HRESULT DllRegisterServer(void);
VMZIM_EXPORT HRESULT DllUnregisterServer(void);
#ifdef __cplusplus
}
#endif

#endif /* POSIX */

/* Identifiers of the component; the same on every platform.
 * Library vmZIMRDH, version 1.0. */
VMZIM_GUID(GUID, LIBID_vmZIMRDH, 0x80CD855A, 0xFBF6, 0x4E3A, 0x84, 0x18, 0x8D, 0x35, 0xD6, 0x76,
           0xA0, 0x61)
VMZIM_GUID(CLSID, CLSID_ZIMSecurityRDH, 0xBE3C7C6D, 0xB921, 0x43D5, 0x8C, 0xC2, 0x3A, 0xAC, 0x9F,
           0x5D, 0x7C, 0xFD)
VMZIM_GUID(IID, IID_IZIMSecurity, 0x50BAACE9, 0xD978, 0x4108, 0xAA, 0x9B, 0xCA, 0xFC, 0xA7, 0xAE,
           0xBA, 0xD9)
VMZIM_GUID(IID, IID_IZIMSecurity2, 0xAA6C1936, 0x23E6, 0x45F8, 0xA2, 0xCE, 0x06, 0x6F, 0x1B, 0x5B,
           0x56, 0xF9)
VMZIM_GUID(IID, IID_IZIMSecurity3, 0xE1E1A2D2, 0xDC7B, 0x4FA4, 0x8C, 0x9F, 0x99, 0xE1, 0x54, 0xAF,
           0xE9, 0x7B)

/* The interface's constants, each list written once: C++ enumerations in
 * namespace vmzim that convert to LONG where a method takes one, C
 * enumerators named vmzim_PREFIXNAME. */
/* nKeyID: the six keys of a contact. */
#define VMZIM_KEY_IDS(X)                                                                  \
  X(, kUserSignatureKey, 129)                                                             \
  X(, kUserCipherKey, 134)                                                                \
  X(, kNewUserCipherKey, 142)    /* pending, replaces kUserCipherKey when activated */    \
  X(, kNewUserSignatureKey, 143) /* pending, replaces kUserSignatureKey when activated */ \
  X(, kBankSignatureKey, 145)                                                             \
  X(, kBankCipherKey, 150)
/* nKeyAttributeID of KeyAttribute; the answer is decimal text, the modulus
 * 192 hexadecimal digits. Any other id answers a null string. */
#define VMZIM_KEY_ATTRIBUTE_IDS(X) \
  X(, kStatusAttribute, 1)         \
  X(, kKeyNumberAttribute, 6)      \
  X(, kKeyVersionAttribute, 7)     \
  X(, kModulusAttribute, 8)
/* A key's status, as KeyAttribute(id, kStatusAttribute) answers it; a key
 * file may store other numbers too. Named as KeyStatus::Active in C++. */
#define VMZIM_KEY_STATUSES(X) \
  X(KeyStatus, Inactive, 7)   \
  X(KeyStatus, Empty, 8)      \
  X(KeyStatus, Active, 16)

#ifdef __cplusplus
#define VMZIM_ENUMERATOR(prefix, name, value) name = value,
namespace vmzim {
enum KeyId : LONG { VMZIM_KEY_IDS(VMZIM_ENUMERATOR) };
enum KeyAttributeId : LONG { VMZIM_KEY_ATTRIBUTE_IDS(VMZIM_ENUMERATOR) };
enum KeyStatus : LONG { VMZIM_KEY_STATUSES(VMZIM_ENUMERATOR) };
}  // namespace vmzim
#else
#define VMZIM_ENUMERATOR(prefix, name, value) vmzim_##prefix##name = value,
enum vmzim_KeyId { VMZIM_KEY_IDS(VMZIM_ENUMERATOR) };
enum vmzim_KeyAttributeId { VMZIM_KEY_ATTRIBUTE_IDS(VMZIM_ENUMERATOR) };
enum vmzim_KeyStatus { VMZIM_KEY_STATUSES(VMZIM_ENUMERATOR) };
#endif
#undef VMZIM_ENUMERATOR

/* The component's interfaces. Strings are borrowed on the way in;
 * out-strings are new BSTRs that the caller frees with SysFreeString. */
#define VMZIM_IZIMSECURITY_METHODS                                                             \
  VMZIM_METHOD(put_Parameter)(VMZIM_THIS_ BSTR sName, BSTR value) VMZIM_PURE;                  \
  VMZIM_METHOD(get_Parameter)(VMZIM_THIS_ BSTR sName, BSTR * ps) VMZIM_PURE;                   \
  VMZIM_METHOD(Authenticate)(VMZIM_THIS_ BSTR sSecurityMediaID, BSTR sPassphrase) VMZIM_PURE;  \
  VMZIM_METHOD(EncryptSessionKey)                                                              \
  (VMZIM_THIS_ LONG nKeyID, BSTR sHexSessionKey, BSTR * psHexCryptogram) VMZIM_PURE;           \
  VMZIM_METHOD(DecryptSessionKey)                                                              \
  (VMZIM_THIS_ LONG nKeyID, BSTR sHexCryptogram, BSTR * psHexSessionKey) VMZIM_PURE;           \
  VMZIM_METHOD(SignMessageDigest)                                                              \
  (VMZIM_THIS_ LONG nKeyID, BSTR sHexMessageDigest, BSTR * psHexSignature) VMZIM_PURE;         \
  VMZIM_METHOD(VerifySignature)                                                                \
  (VMZIM_THIS_ LONG nKeyID, BSTR sHexMessageDigest, BSTR sHexSignature, VARIANT_BOOL * pfGood) \
      VMZIM_PURE;                                                                              \
  VMZIM_METHOD(ImportPublicKey)                                                                \
  (VMZIM_THIS_ LONG nKeyID, LONG nKeyNumber, LONG nKeyVersion, BSTR sHexPublicModulus,         \
   LONG nCertificateType, BSTR sHexCertificate) VMZIM_PURE;                                    \
  VMZIM_METHOD(get_KeyAttribute)                                                               \
  (VMZIM_THIS_ LONG nKeyID, LONG nKeyAttributeID, BSTR * ps) VMZIM_PURE;                       \
  VMZIM_METHOD(GeneratePrivateKey)(VMZIM_THIS_ LONG nKeyID) VMZIM_PURE;                        \
  VMZIM_METHOD(ActivateKey)(VMZIM_THIS_ LONG nKeyID) VMZIM_PURE;                               \
  VMZIM_METHOD(ChangePassphrase)(VMZIM_THIS_ BSTR sNewPassphrase) VMZIM_PURE;

#define VMZIM_IZIMSECURITY2_METHODS                           \
  VMZIM_METHOD(EraseKey)(VMZIM_THIS_ LONG nKeyID) VMZIM_PURE; \
  VMZIM_METHOD(DeactivateKey)(VMZIM_THIS_ LONG nKeyID) VMZIM_PURE;

typedef struct IZIMSecurity IZIMSecurity;
typedef struct IZIMSecurity2 IZIMSecurity2;
typedef struct IZIMSecurity3 IZIMSecurity3;

#define VMZIM_SELF IZIMSecurity
VMZIM_INTERFACE(IZIMSecurity, IUnknown)
VMZIM_BASE(VMZIM_IUNKNOWN_METHODS)
VMZIM_IZIMSECURITY_METHODS
VMZIM_END_INTERFACE;
#undef VMZIM_SELF

#define VMZIM_SELF IZIMSecurity2
VMZIM_INTERFACE(IZIMSecurity2, IZIMSecurity)
VMZIM_BASE(VMZIM_IUNKNOWN_METHODS VMZIM_IZIMSECURITY_METHODS)
VMZIM_IZIMSECURITY2_METHODS
VMZIM_END_INTERFACE;
#undef VMZIM_SELF

/* The dual interface: IDispatch's slots, then the fourteen methods. */
#define VMZIM_SELF IZIMSecurity3
VMZIM_INTERFACE(IZIMSecurity3, IDispatch)
VMZIM_BASE(VMZIM_IUNKNOWN_METHODS VMZIM_IDISPATCH_METHODS)
VMZIM_IZIMSECURITY_METHODS
VMZIM_IZIMSECURITY2_METHODS
VMZIM_END_INTERFACE;
#undef VMZIM_SELF

#endif /* VMZIMRDH_H */
