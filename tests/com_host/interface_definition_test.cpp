// One interface definition, three descriptions of it: the public header's
// vtables, the type information behind IDispatch (on Windows the type
// library compiled from the IDL, on POSIX the built-in one) and, on Windows,
// the whole type library that the DLL carries. All must agree on names,
// member ids, invoke kinds, parameter counts, optional defaults and slots.
#include <cstdint>
#include <cstring>
#include <string>

#include "host_fixture.h"
#include "interface_definition.h"

namespace {

// The byte offset of a virtual method in its interface's vtable, read from
// a pointer to it: in the Itanium C++ ABI (g++ on Linux and mingw-w64) such
// a pointer holds 1 + the offset.
template <typename Method>
std::size_t SlotOffset(Method method) {
  struct Raw {
    std::uintptr_t ptr;
    std::ptrdiff_t adjustment;
  } raw;
  static_assert(sizeof(Method) == sizeof(Raw));
  std::memcpy(&raw, &method, sizeof raw);
  return static_cast<std::size_t>(raw.ptr - 1);
}

struct MethodRow {
  const char16_t* name;
  INVOKEKIND kind;
  SHORT params;       // with the [retval]
  bool retval;        // the last parameter is [out, retval]
  std::size_t slot3;  // in IZIMSecurity3
  std::size_t slot;   // in IZIMSecurity or IZIMSecurity2
};

const MethodRow kMethods[] = {
    {u"Parameter", INVOKE_PROPERTYPUT, 2, false, SlotOffset(&IZIMSecurity3::put_Parameter),
     SlotOffset(&IZIMSecurity::put_Parameter)},
    {u"Parameter", INVOKE_PROPERTYGET, 2, true, SlotOffset(&IZIMSecurity3::get_Parameter),
     SlotOffset(&IZIMSecurity::get_Parameter)},
    {u"Authenticate", INVOKE_FUNC, 2, false, SlotOffset(&IZIMSecurity3::Authenticate),
     SlotOffset(&IZIMSecurity::Authenticate)},
    {u"EncryptSessionKey", INVOKE_FUNC, 3, true, SlotOffset(&IZIMSecurity3::EncryptSessionKey),
     SlotOffset(&IZIMSecurity::EncryptSessionKey)},
    {u"DecryptSessionKey", INVOKE_FUNC, 3, true, SlotOffset(&IZIMSecurity3::DecryptSessionKey),
     SlotOffset(&IZIMSecurity::DecryptSessionKey)},
    {u"SignMessageDigest", INVOKE_FUNC, 3, true, SlotOffset(&IZIMSecurity3::SignMessageDigest),
     SlotOffset(&IZIMSecurity::SignMessageDigest)},
    {u"VerifySignature", INVOKE_FUNC, 4, true, SlotOffset(&IZIMSecurity3::VerifySignature),
     SlotOffset(&IZIMSecurity::VerifySignature)},
    {u"ImportPublicKey", INVOKE_FUNC, 6, false, SlotOffset(&IZIMSecurity3::ImportPublicKey),
     SlotOffset(&IZIMSecurity::ImportPublicKey)},
    {u"KeyAttribute", INVOKE_PROPERTYGET, 3, true, SlotOffset(&IZIMSecurity3::get_KeyAttribute),
     SlotOffset(&IZIMSecurity::get_KeyAttribute)},
    {u"GeneratePrivateKey", INVOKE_FUNC, 1, false, SlotOffset(&IZIMSecurity3::GeneratePrivateKey),
     SlotOffset(&IZIMSecurity::GeneratePrivateKey)},
    {u"ActivateKey", INVOKE_FUNC, 1, false, SlotOffset(&IZIMSecurity3::ActivateKey),
     SlotOffset(&IZIMSecurity::ActivateKey)},
    {u"ChangePassphrase", INVOKE_FUNC, 1, false, SlotOffset(&IZIMSecurity3::ChangePassphrase),
     SlotOffset(&IZIMSecurity::ChangePassphrase)},
    {u"EraseKey", INVOKE_FUNC, 1, false, SlotOffset(&IZIMSecurity3::EraseKey),
     SlotOffset(&IZIMSecurity2::EraseKey)},
    {u"DeactivateKey", INVOKE_FUNC, 1, false, SlotOffset(&IZIMSecurity3::DeactivateKey),
     SlotOffset(&IZIMSecurity2::DeactivateKey)},
};
constexpr std::size_t kPointer = sizeof(void*);

// Member ids as the library assigns them: both Parameter accessors share
// the first id; IZIMSecurity counts from 0x60010000, IZIMSecurity2's two
// and IZIMSecurity3's fourteen from 0x60020000.
MEMBERID MemberIdOf(std::size_t row, bool security3) {
  const std::size_t index = row == 1 ? 0 : row;
  if (security3) return static_cast<MEMBERID>(0x60020000 + index);
  return row < kSecurityMethods ? static_cast<MEMBERID>(0x60010000 + index)
                                : static_cast<MEMBERID>(0x60020000 + (row - kSecurityMethods));
}

std::u16string NameOf(ITypeInfo& typeInfo, MEMBERID id) {
  HostString name;
  if (FAILED(typeInfo.GetDocumentation(id, name.Put(), nullptr, nullptr, nullptr))) return u"?";
  return name.Text();
}

}  // namespace

void ExpectFunctions(ITypeInfo& typeInfo, UINT firstFunction, std::size_t first, std::size_t last,
                     bool security3) {
  for (std::size_t row = first; row < last; ++row) {
    const MethodRow& m = kMethods[row];
    const std::string what =
        std::string(m.name, m.name + std::char_traits<char16_t>::length(m.name)) +
        (security3 ? " in IZIMSecurity3" : "");
    FUNCDESC* f = nullptr;
    ASSERT_EQ(typeInfo.GetFuncDesc(static_cast<UINT>(firstFunction + row - first), &f), S_OK)
        << what;
    EXPECT_EQ(f->memid, MemberIdOf(row, security3)) << what;
    EXPECT_EQ(NameOf(typeInfo, f->memid), m.name) << what;
    EXPECT_EQ(f->invkind, m.kind) << what;
    EXPECT_EQ(f->cParams, m.params) << what;
    EXPECT_EQ(static_cast<std::size_t>(f->oVft), security3 ? m.slot3 : m.slot) << what;
    EXPECT_EQ(f->elemdescFunc.tdesc.vt, VT_HRESULT) << what;
    for (SHORT p = 0; p < f->cParams; ++p) {
      const PARAMDESC& param = f->lprgelemdescParam[p].paramdesc;
      const bool isRetval = m.retval && p == f->cParams - 1;
      const bool isOptional = std::u16string(m.name) == u"ImportPublicKey" && p >= 4;
      const USHORT expected = isRetval ? (PARAMFLAG_FOUT | PARAMFLAG_FRETVAL)
                              : isOptional
                                  ? (PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT)
                                  : PARAMFLAG_FIN;
      EXPECT_EQ(param.wParamFlags, expected) << what << " parameter " << p;
      if (isOptional && (param.wParamFlags & PARAMFLAG_FHASDEFAULT) != 0) {
        const VARIANT& value = param.pparamdescex->varDefaultValue;
        if (p == 4) {
          EXPECT_EQ(value.vt, VT_I4) << what;
          EXPECT_EQ(value.lVal, 0) << what;
        } else {
          EXPECT_EQ(value.vt, VT_BSTR) << what;
          EXPECT_EQ(TextOf(value.bstrVal), u"") << what;
        }
      }
    }
    typeInfo.ReleaseFuncDesc(f);
  }
}

namespace {

using InterfaceDefinitionTest = HostTest;

TEST_F(InterfaceDefinitionTest, HeaderSlotsFollowTheInterfaceOrder) {
  // IUnknown's three (and IDispatch's four) come first.
  for (std::size_t row = 0; row < std::size(kMethods); ++row) {
    EXPECT_EQ(kMethods[row].slot, (3 + row) * kPointer) << row;
    EXPECT_EQ(kMethods[row].slot3, (7 + row) * kPointer) << row;
  }
}

// The interface view of IZIMSecurity3 (on Windows the interface half of the
// dual dispatch description) is the header's IZIMSecurity3.
TEST_F(InterfaceDefinitionTest, DispatchTypeInformationIsTheHeadersInterface) {
  auto object = NewObject<IDispatch>(IID_IDispatch);
  ASSERT_TRUE(object);
  Ref<ITypeInfo> typeInfo;
  ASSERT_EQ(object->GetTypeInfo(0, 0x0409, reinterpret_cast<ITypeInfo**>(typeInfo.Put())), S_OK);
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(typeInfo->GetTypeAttr(&attributes), S_OK);
  const TYPEKIND kind = attributes->typekind;
  typeInfo->ReleaseTypeAttr(attributes);
  if (kind == TKIND_DISPATCH) {
    HREFTYPE interfacePart = 0;
    ASSERT_EQ(typeInfo->GetRefTypeOfImplType(static_cast<UINT>(-1), &interfacePart), S_OK);
    Ref<ITypeInfo> dual;
    ASSERT_EQ(typeInfo->GetRefTypeInfo(interfacePart, reinterpret_cast<ITypeInfo**>(dual.Put())),
              S_OK);
    typeInfo = std::move(dual);
  }
  ASSERT_EQ(typeInfo->GetTypeAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->typekind, TKIND_INTERFACE);
  EXPECT_EQ(attributes->guid, IID_IZIMSecurity3);
  EXPECT_EQ(attributes->cFuncs, 14);
  EXPECT_EQ(attributes->cbSizeVft, 21 * kPointer);
  const WORD flags = TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION;
  EXPECT_EQ(attributes->wTypeFlags & flags, flags);
  typeInfo->ReleaseTypeAttr(attributes);
  ExpectFunctions(*typeInfo.Get(), 0, 0, std::size(kMethods), true);
}

}  // namespace
