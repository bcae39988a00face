// The DLL's own type library, compiled from the IDL, as regsvr32 registers
// it: the library, the three interfaces with their flags and functions, and
// the coclass, against the rows of interface_definition.h.
#include <string>

#include "host_fixture.h"
#include "interface_definition.h"

namespace {

// Finds the path of the DLL already loaded in this process and opens the type library embedded in
// it, so the result does not depend on what the registry points to. On failure the out pointer
// stays null and the Win32 error comes back as an HRESULT. On success the caller holds one
// reference and must release it.
HRESULT LoadModuleTypeLibrary(ITypeLib** library) {
  *library = nullptr;
  // GetModuleHandleW finds a module only once it is loaded in the process, so the component has to
  // be brought up before the lookup.
  Component();
  wchar_t path[MAX_PATH] = {};
  // GetModuleHandleW adds no reference, so this handle must not be passed to FreeLibrary.
  const HMODULE module = GetModuleHandleW(L"vmzimrdh.dll");
  if (module == nullptr || GetModuleFileNameW(module, path, MAX_PATH) == 0) {
    return HRESULT_FROM_WIN32(GetLastError());
  }
  // REGKIND_NONE loads the library without registering it, so the test leaves the machine's
  // registry as it was.
  return LoadTypeLibEx(path, REGKIND_NONE, library);
}

using TypeLibraryTest = HostTest;

// Walks from the outside in: the library's own attributes, one row for each type, the functions of
// the two plain interfaces, then the links from derived interface to base and from coclass to
// interfaces.
TEST_F(TypeLibraryTest, ModuleTypeLibraryIsTheInterfaceDefinition) {
  Ref<ITypeLib> library;
  const HRESULT loaded = LoadModuleTypeLibrary(reinterpret_cast<ITypeLib**>(library.Put()));
  ASSERT_EQ(loaded, S_OK);
  TLIBATTR* libraryAttributes = nullptr;
  ASSERT_EQ(library->GetLibAttr(&libraryAttributes), S_OK);
  EXPECT_EQ(libraryAttributes->guid, LIBID_vmZIMRDH);
  // 0x0409 is the locale id for US English; the types below must carry the same one.
  EXPECT_EQ(libraryAttributes->lcid, 0x0409u);
  EXPECT_EQ(libraryAttributes->wMajorVerNum, 1);
  EXPECT_EQ(libraryAttributes->wMinorVerNum, 0);
  // The structure belongs to the type library and goes back through the matching release call, so
  // its fields are read before this line.
  library->ReleaseTLibAttr(libraryAttributes);
  HostString name, help;
  // Index -1 asks for the documentation of the library itself instead of one of its types.
  ASSERT_EQ(library->GetDocumentation(-1, name.Put(), help.Put(), nullptr, nullptr), S_OK);
  EXPECT_EQ(name.Text(), u"vmZIMRDH");
  EXPECT_EQ(help.Text(), u"Velmont VMZIM RDH Security Component");
  // Three interfaces and one coclass. The rows below look types up by GUID and would not notice an
  // additional one; this count does.
  EXPECT_EQ(library->GetTypeInfoCount(), 4u);

  struct TypeRow {
    const GUID* guid;
    const char16_t* name;
    const char16_t* help;
    TYPEKIND kind;
    WORD flags;
    // Compared with cFuncs, which for a plain interface leaves out inherited functions:
    // IZIMSecurity2 has 2, not 12 + 2. The dispatch view of a dual interface also lists the seven
    // functions of IUnknown and IDispatch, hence 21 = 14 + 7.
    WORD functions;
  };
  const TypeRow kTypes[] = {
      {&IID_IZIMSecurity, u"IZIMSecurity", u"Velmont VMZIM IZIMSecurity Interface", TKIND_INTERFACE,
       TYPEFLAG_FOLEAUTOMATION, 12},
      {&IID_IZIMSecurity2, u"IZIMSecurity2", u"Velmont VMZIM IZIMSecurity2 Interface",
       TKIND_INTERFACE, TYPEFLAG_FOLEAUTOMATION, 2},
      // The dispatch view of the dual interface; its interface half carries
      // the oleautomation flag (interface_definition_test.cpp).
      {&IID_IZIMSecurity3, u"IZIMSecurity3", u"Velmont VMZIM IZIMSecurity3 Interface",
       TKIND_DISPATCH, TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FDISPATCHABLE, 21},
      {&CLSID_ZIMSecurityRDH, u"ZIMSecurityRDH", u"Velmont ZIMSecurityRDH Class", TKIND_COCLASS,
       TYPEFLAG_FCANCREATE, 0},
  };
  for (const TypeRow& t : kTypes) {
    // Narrows the name unit by unit for the failure messages, which works because the names are
    // plain ASCII.
    const std::string what(t.name, t.name + std::char_traits<char16_t>::length(t.name));
    Ref<ITypeInfo> typeInfo;
    ASSERT_EQ(library->GetTypeInfoOfGuid(*t.guid, reinterpret_cast<ITypeInfo**>(typeInfo.Put())),
              S_OK)
        << what;
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(typeInfo->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->typekind, t.kind) << what;
    // Compared as a whole, so an additional flag fails just as a lost one does.
    EXPECT_EQ(attributes->wTypeFlags, t.flags) << what;
    EXPECT_EQ(attributes->cFuncs, t.functions) << what;
    EXPECT_EQ(attributes->lcid, 0x0409u) << what;
    typeInfo->ReleaseTypeAttr(attributes);
    HostString typeName, typeHelp;
    ASSERT_EQ(
        typeInfo->GetDocumentation(MEMBERID_NIL, typeName.Put(), typeHelp.Put(), nullptr, nullptr),
        S_OK);
    EXPECT_EQ(typeName.Text(), t.name);
    EXPECT_EQ(typeHelp.Text(), t.help);
  }

  Ref<ITypeInfo> security, security2, coclass;
  ASSERT_EQ(
      library->GetTypeInfoOfGuid(IID_IZIMSecurity, reinterpret_cast<ITypeInfo**>(security.Put())),
      S_OK);
  ASSERT_EQ(
      library->GetTypeInfoOfGuid(IID_IZIMSecurity2, reinterpret_cast<ITypeInfo**>(security2.Put())),
      S_OK);
  ExpectFunctions(*security.Get(), 0, 0, kSecurityMethods, false);
  ExpectFunctions(*security2.Get(), 0, kSecurityMethods, kAllMethods, false);

  // IZIMSecurity2 derives from IZIMSecurity; the coclass offers all three,
  // IZIMSecurity being the default.
  HREFTYPE base = 0;
  // For an interface, implemented type 0 is its base. The handle has meaning only to the type info
  // that issued it, so the next lookup goes through security2 as well.
  ASSERT_EQ(security2->GetRefTypeOfImplType(0, &base), S_OK);
  Ref<ITypeInfo> baseInfo;
  ASSERT_EQ(security2->GetRefTypeInfo(base, reinterpret_cast<ITypeInfo**>(baseInfo.Put())), S_OK);
  TYPEATTR* baseAttributes = nullptr;
  ASSERT_EQ(baseInfo->GetTypeAttr(&baseAttributes), S_OK);
  EXPECT_EQ(baseAttributes->guid, IID_IZIMSecurity);
  baseInfo->ReleaseTypeAttr(baseAttributes);

  ASSERT_EQ(library->GetTypeInfoOfGuid(CLSID_ZIMSecurityRDH,
                                       reinterpret_cast<ITypeInfo**>(coclass.Put())),
            S_OK);
  // The order counts: entry i must be the coclass's i-th interface, and entry 0 the default one.
  const GUID* kImplemented[] = {&IID_IZIMSecurity, &IID_IZIMSecurity2, &IID_IZIMSecurity3};
  for (UINT i = 0; i < std::size(kImplemented); ++i) {
    HREFTYPE reference = 0;
    ASSERT_EQ(coclass->GetRefTypeOfImplType(i, &reference), S_OK);
    Ref<ITypeInfo> implemented;
    ASSERT_EQ(coclass->GetRefTypeInfo(reference, reinterpret_cast<ITypeInfo**>(implemented.Put())),
              S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(implemented->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->guid, *kImplemented[i]) << i;
    implemented->ReleaseTypeAttr(attributes);
    // Starts at a value that is not expected for any entry, so a call that left it untouched could
    // not pass for the 0 wanted at entries 1 and 2.
    INT implFlags = -1;
    ASSERT_EQ(coclass->GetImplTypeFlags(i, &implFlags), S_OK);
    EXPECT_EQ(implFlags, i == 0 ? IMPLTYPEFLAG_FDEFAULT : 0) << i;
  }
}

}  // namespace
