// IDispatch of the dual entry point and the type information behind it:
// names, member ids, and how late-bound calls reach the interface's slots.
#include <iterator>
#include <string>
#include <vector>

#include "dispatch_host.h"
#include "host_fixture.h"

namespace {

// Apart from the shared id of Parameter, an id is 0x60020000 plus the function's row in kRows
// below: SignMessageDigest is row 5 and has 0x60020005. The property's put and get are rows 0 and
// 1 but both use 0x60020000, so 0x60020001 belongs to no member, which a case of the Invoke test
// relies on.
constexpr DISPID kParameter = 0x60020000;
constexpr DISPID kAuthenticate = 0x60020002;
constexpr DISPID kSignMessageDigest = 0x60020005;
constexpr DISPID kVerifySignature = 0x60020006;
constexpr DISPID kImportPublicKey = 0x60020007;
constexpr DISPID kKeyAttribute = 0x60020008;
constexpr DISPID kGeneratePrivateKey = 0x60020009;
constexpr DISPID kChangePassphrase = 0x6002000B;
constexpr DISPID kEraseKey = 0x6002000C;

// Gives each test a new component object and the type information behind it. Tests call Invoke on
// typeInfo_ to drive a target of their own, or on object_ to go through the component itself.
class DispatchTest : public HostTest {
 protected:
  void SetUp() override {
    object_ = NewObject<IDispatch>(IID_IDispatch);
    ASSERT_TRUE(object_);
    ASSERT_EQ(object_->GetTypeInfo(0, 0x0409, reinterpret_cast<ITypeInfo**>(typeInfo_.Put())),
              S_OK);
  }
  void TearDown() override {
    // Both references go before the base TearDown runs. Left to the destructors they would still
    // be held during it, because the fixture's members are destroyed only after TearDown.
    typeInfo_.Reset();
    object_.Reset();
    HostTest::TearDown();
  }
  Ref<IDispatch> object_;
  Ref<ITypeInfo> typeInfo_;
};

TEST_F(DispatchTest, TypeInformationIsSharedAndDescribesIZIMSecurity3) {
  UINT count = 0;
  EXPECT_EQ(object_->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(object_->GetTypeInfo(0, 0, nullptr), E_POINTER);

  // The object is asked for as IZIMSecurity3 but held as IDispatch, which works because the dual
  // interface derives from IDispatch and starts with its slots. The other language id, 0x0407
  // instead of 0x0409, must not lead to a second type information either.
  Ref<IDispatch> other = NewObject<IDispatch>(IID_IZIMSecurity3);
  for (UINT index : {0u, 1u, 7u}) {  // the index is not examined
    Ref<ITypeInfo> again;
    ASSERT_EQ(other->GetTypeInfo(index, 0x0407, reinterpret_cast<ITypeInfo**>(again.Put())), S_OK);
    EXPECT_EQ(again.Get(), typeInfo_.Get()) << "one type information for the module";
  }

  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(typeInfo_->GetTypeAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->guid, IID_IZIMSecurity3);
  EXPECT_EQ(attributes->cFuncs, 14 + InheritedDispatchFunctions());
  EXPECT_EQ(attributes->wTypeFlags & TYPEFLAG_FDUAL, TYPEFLAG_FDUAL);
  typeInfo_->ReleaseTypeAttr(attributes);

  HostString name, help;
  ASSERT_EQ(typeInfo_->GetDocumentation(MEMBERID_NIL, name.Put(), help.Put(), nullptr, nullptr),
            S_OK);
  EXPECT_EQ(name.Text(), u"IZIMSecurity3");
  EXPECT_EQ(help.Text(), u"Velmont VMZIM IZIMSecurity3 Interface");
}

TEST_F(DispatchTest, FunctionDescriptionsFollowTheSlotOrder) {
  struct Row {
    DISPID memberId;
    INVOKEKIND kind;
    SHORT params;  // the [retval] included
    const char16_t* name;
  };
  // The rows stand in vtable order, put_Parameter before get_Parameter, because the loop computes
  // both the function index and the expected oVft from the row number. A method added to the
  // interface needs its row at the same place here.
  const Row kRows[] = {
      {kParameter, INVOKE_PROPERTYPUT, 2, u"Parameter"},
      {kParameter, INVOKE_PROPERTYGET, 2, u"Parameter"},
      {kAuthenticate, INVOKE_FUNC, 2, u"Authenticate"},
      {0x60020003, INVOKE_FUNC, 3, u"EncryptSessionKey"},
      {0x60020004, INVOKE_FUNC, 3, u"DecryptSessionKey"},
      {kSignMessageDigest, INVOKE_FUNC, 3, u"SignMessageDigest"},
      {kVerifySignature, INVOKE_FUNC, 4, u"VerifySignature"},
      {kImportPublicKey, INVOKE_FUNC, 6, u"ImportPublicKey"},
      {kKeyAttribute, INVOKE_PROPERTYGET, 3, u"KeyAttribute"},
      {kGeneratePrivateKey, INVOKE_FUNC, 1, u"GeneratePrivateKey"},
      {0x6002000A, INVOKE_FUNC, 1, u"ActivateKey"},
      {0x6002000B, INVOKE_FUNC, 1, u"ChangePassphrase"},
      {kEraseKey, INVOKE_FUNC, 1, u"EraseKey"},
      {0x6002000D, INVOKE_FUNC, 1, u"DeactivateKey"},
  };
  const UINT first = InheritedDispatchFunctions();
  for (UINT i = 0; i < 14; ++i) {
    FUNCDESC* function = nullptr;
    ASSERT_EQ(typeInfo_->GetFuncDesc(first + i, &function), S_OK);
    EXPECT_EQ(function->memid, kRows[i].memberId) << i;
    EXPECT_EQ(function->invkind, kRows[i].kind) << i;
    // The system's dispatch view gives a [retval] as the function's result.
    const VARTYPE result = function->elemdescFunc.tdesc.vt;
    // For SignMessageDigest the system's view reports two parameters and a string result, so one
    // is added to reach the 3 of the table. The built-in type information counts the [retval]
    // among cParams and nothing is added, nor is anything for a method whose result is only void
    // or an HRESULT.
    const bool retvalAsResult =
        SystemTypeInformation() && result != VT_VOID && result != VT_HRESULT;
    EXPECT_EQ(function->cParams + (retvalAsResult ? 1 : 0), kRows[i].params) << i;
    // Seven slots of IUnknown and IDispatch come before row 0, so with 8-byte pointers row 0 is at
    // 56 and row 13 at 160. The offset counts from the start of the vtable on both platforms,
    // unlike the function index.
    EXPECT_EQ(function->oVft, static_cast<SHORT>((7 + i) * sizeof(void*))) << i;
    HostString name;
    ASSERT_EQ(typeInfo_->GetDocumentation(function->memid, name.Put(), nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(name.Text(), kRows[i].name);
    // Parameter 3, the modulus, is the last required one. Parameters 4 and 5 may be left out of a
    // call, and their defaults, 0 and the empty string, are what the Invoke test sees arrive when
    // only four arguments are given.
    if (kRows[i].memberId == kImportPublicKey) {
      const USHORT optional = PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT;
      const PARAMDESC& type = function->lprgelemdescParam[4].paramdesc;
      const PARAMDESC& certificate = function->lprgelemdescParam[5].paramdesc;
      EXPECT_EQ(function->lprgelemdescParam[3].paramdesc.wParamFlags, PARAMFLAG_FIN);
      // These two have to be ASSERTs: pparamdescex is valid only when PARAMFLAG_FHASDEFAULT is
      // set, and the lines below follow the pointer.
      ASSERT_EQ(type.wParamFlags, optional);
      ASSERT_EQ(certificate.wParamFlags, optional);
      EXPECT_EQ(type.pparamdescex->varDefaultValue.vt, VT_I4);
      EXPECT_EQ(type.pparamdescex->varDefaultValue.lVal, 0);
      EXPECT_EQ(certificate.pparamdescex->varDefaultValue.vt, VT_BSTR);
      EXPECT_EQ(TextOf(certificate.pparamdescex->varDefaultValue.bstrVal), u"");
    }
    // Frees the description with its parameter array and default values, so it comes after the
    // last look at type and certificate.
    typeInfo_->ReleaseFuncDesc(function);
  }
  FUNCDESC* none = nullptr;
  EXPECT_EQ(typeInfo_->GetFuncDesc(first + 14, &none), TYPE_E_ELEMENTNOTFOUND);

  HostString names[8];
  BSTR raw[8] = {};
  UINT count = 0;
  ASSERT_EQ(typeInfo_->GetNames(kImportPublicKey, raw, 8, &count), S_OK);
  // GetNames gives the method's own name first and then the parameters in declaration order, so 1
  // + 6 = 7.
  const char16_t* kNames[] = {
      u"ImportPublicKey",   u"nKeyID",           u"nKeyNumber",     u"nKeyVersion",
      u"sHexPublicModulus", u"nCertificateType", u"sHexCertificate"};
  ASSERT_EQ(count, 7u);
  // Put returns the address of the owner's empty pointer, and storing raw[i] there makes names[i]
  // free it. A HostString built from the text would copy it instead and leave raw[i] allocated.
  for (UINT i = 0; i < count; ++i) {
    *names[i].Put() = raw[i];
    EXPECT_EQ(names[i].Text(), kNames[i]);
  }
}

TEST_F(DispatchTest, GetIDsOfNames) {
  // names[0] is a member, and further names are looked up among that member's parameters. ids then
  // holds the member id followed by zero-based parameter positions: ImportPublicKey with
  // sHexCertificate and nkeyid gives 5 and 0, in the order asked. A name that is not found gives
  // DISPID_UNKNOWN at its place while the others keep theirs, as with Authenticate and
  // sNoSuchParameter.
  struct Case {
    std::vector<std::u16string> names;
    HRESULT expected;
    std::vector<DISPID> ids;
  };
  const Case kCases[] = {
      {{u"Parameter"}, S_OK, {kParameter}},
      {{u"Authenticate"}, S_OK, {kAuthenticate}},
      {{u"EncryptSessionKey"}, S_OK, {0x60020003}},
      {{u"DecryptSessionKey"}, S_OK, {0x60020004}},
      {{u"SignMessageDigest"}, S_OK, {kSignMessageDigest}},
      {{u"VerifySignature"}, S_OK, {kVerifySignature}},
      {{u"ImportPublicKey"}, S_OK, {kImportPublicKey}},
      {{u"KeyAttribute"}, S_OK, {kKeyAttribute}},
      {{u"GeneratePrivateKey"}, S_OK, {kGeneratePrivateKey}},
      {{u"ActivateKey"}, S_OK, {0x6002000A}},
      {{u"ChangePassphrase"}, S_OK, {0x6002000B}},
      {{u"EraseKey"}, S_OK, {kEraseKey}},
      {{u"DeactivateKey"}, S_OK, {0x6002000D}},
      // Not in the exact table: the type information's own lookup, which
      // ignores case and also finds parameters.
      {{u"authenticate"}, S_OK, {kAuthenticate}},
      {{u"PARAMETER"}, S_OK, {kParameter}},
      {{u"ImportPublicKey", u"sHexCertificate", u"nkeyid"}, S_OK, {kImportPublicKey, 5, 0}},
      {{u"SignMessageDigest", u"psHexSignature"}, S_OK, {kSignMessageDigest, 2}},
      {{u"Authenticate", u"sNoSuchParameter"}, DISP_E_UNKNOWNNAME, {kAuthenticate, DISPID_UNKNOWN}},
      {{u"NoSuchMethod"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
      {{u"Authenticat"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
  };
  // The system's name table has the inherited functions as well.
  const Case queryInterface = SystemTypeInformation()
                                  ? Case{{u"QueryInterface"}, S_OK, {0x60000000}}
                                  : Case{{u"QueryInterface"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}};
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  cases.push_back(queryInterface);
  for (const Case& c : cases) {
    // GetIDsOfNames takes non-const strings, so it gets pointers into a copy. texts must not
    // change or go out of scope once names points into it.
    std::vector<std::u16string> texts = c.names;
    std::vector<LPOLESTR> names;
    for (std::u16string& t : texts) names.push_back(reinterpret_cast<LPOLESTR>(t.data()));
    // 12345 is no expected id, so an element the call leaves unwritten makes the comparison fail,
    // also in the cases that return an error.
    std::vector<DISPID> ids(names.size(), 12345);
    EXPECT_EQ(object_->GetIDsOfNames(GUID_NULL, names.data(), static_cast<UINT>(names.size()),
                                     0x0409, ids.data()),
              c.expected);
    EXPECT_EQ(ids, c.ids);
  }
}

// An IZIMSecurity3 of the test's own that records how it was called, so
// that the type information's Invoke can be watched from the slot side.
class RecordingSecurity3 final : public IZIMSecurity3 {
 public:
  std::u16string call;     // the last call, written as Name(arguments)
  HRESULT outcome = S_OK;  // what the next call returns
  std::u16string resultText = u"Ergebnis";

  // No other interface is handed out, so Invoke has to work with the pointer it was given and
  // cannot learn from the target whether it supports error information.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts: the object lives on the test's stack, so Release must neither reach 0 nor delete
  // it. References taken and dropped by Invoke have no effect.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // The target's own dispatch half answers nothing: the tests call Invoke on the type information,
  // which is to reach the slots below directly. A detour through these four would show up as
  // E_NOTIMPL.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE put_Parameter(BSTR sName, BSTR value) override {
    return Record(u"put_Parameter(" + S(sName) + u"," + S(value) + u")");
  }
  HRESULT STDMETHODCALLTYPE get_Parameter(BSTR sName, BSTR* ps) override {
    return Answer(u"get_Parameter(" + S(sName) + u")", ps);
  }
  HRESULT STDMETHODCALLTYPE Authenticate(BSTR id, BSTR passphrase) override {
    return Record(u"Authenticate(" + S(id) + u"," + S(passphrase) + u")");
  }
  HRESULT STDMETHODCALLTYPE EncryptSessionKey(LONG k, BSTR key, BSTR* out) override {
    return Answer(u"EncryptSessionKey(" + N(k) + u"," + S(key) + u")", out);
  }
  HRESULT STDMETHODCALLTYPE DecryptSessionKey(LONG k, BSTR cryptogram, BSTR* out) override {
    return Answer(u"DecryptSessionKey(" + N(k) + u"," + S(cryptogram) + u")", out);
  }
  HRESULT STDMETHODCALLTYPE SignMessageDigest(LONG k, BSTR digest, BSTR* out) override {
    return Answer(u"SignMessageDigest(" + N(k) + u"," + S(digest) + u")", out);
  }
  HRESULT STDMETHODCALLTYPE VerifySignature(LONG k, BSTR digest, BSTR signature,
                                            VARIANT_BOOL* good) override {
    *good = VARIANT_TRUE;
    return Record(u"VerifySignature(" + N(k) + u"," + S(digest) + u"," + S(signature) + u")");
  }
  // All six arguments are written out, so defaults filled in by Invoke become visible: the four
  // arguments 150, 1, 2 and AB are seen as ImportPublicKey(150,1,2,'AB',0,'').
  HRESULT STDMETHODCALLTYPE ImportPublicKey(LONG k, LONG number, LONG version, BSTR modulus,
                                            LONG type, BSTR certificate) override {
    return Record(u"ImportPublicKey(" + N(k) + u"," + N(number) + u"," + N(version) + u"," +
                  S(modulus) + u"," + N(type) + u"," + S(certificate) + u")");
  }
  HRESULT STDMETHODCALLTYPE get_KeyAttribute(LONG k, LONG attribute, BSTR* ps) override {
    return Answer(u"get_KeyAttribute(" + N(k) + u"," + N(attribute) + u")", ps);
  }
  HRESULT STDMETHODCALLTYPE GeneratePrivateKey(LONG k) override {
    return Record(u"GeneratePrivateKey(" + N(k) + u")");
  }
  HRESULT STDMETHODCALLTYPE ActivateKey(LONG k) override {
    return Record(u"ActivateKey(" + N(k) + u")");
  }
  HRESULT STDMETHODCALLTYPE ChangePassphrase(BSTR p) override {
    return Record(u"ChangePassphrase(" + S(p) + u")");
  }
  HRESULT STDMETHODCALLTYPE EraseKey(LONG k) override { return Record(u"EraseKey(" + N(k) + u")"); }
  HRESULT STDMETHODCALLTYPE DeactivateKey(LONG k) override {
    return Record(u"DeactivateKey(" + N(k) + u")");
  }

 private:
  // A null string is written as null, an empty one as ''.
  static std::u16string S(BSTR b) { return b == nullptr ? u"null" : u"'" + TextOf(b) + u"'"; }
  static std::u16string N(LONG n) { return Widen(std::to_string(n)); }
  // The text is stored before outcome is returned, so a slot that fails still leaves its call; an
  // empty call means that no slot was reached.
  HRESULT Record(std::u16string text) {
    call = std::move(text);
    return outcome;
  }
  // A failing method must leave its out-pointer null, so that a caller has nothing to free. On
  // success the string comes from the component's allocator, because whoever receives it frees it
  // there.
  HRESULT Answer(std::u16string text, BSTR* out) {
    *out = FAILED(outcome)
               ? nullptr
               : Component().SysAllocString(reinterpret_cast<const OLECHAR*>(resultText.c_str()));
    return Record(std::move(text));
  }
};

TEST_F(DispatchTest, InvokeConvertsArgumentsAndCallsTheSlot) {
  if (SystemTypeInformation()) GTEST_SKIP() << "on Windows the system's Invoke converts";
  // The by-reference variants in the table hold the addresses of these locals, which therefore
  // have to live until the last Invoke. byRefBstr is a second pointer to the string that byRefText
  // owns and frees.
  LONG byRefNumber = 150;
  HostString byRefText(u"  -7 ");
  BSTR byRefBstr = byRefText.Get();
  VARIANT inner = TypedArg(VT_UI1, 200);
  // variantRef points at inner, so the VT_UI1 200 is reached through one level of reference.
  // Clearing the argument list does not touch the variant behind a VT_BYREF, so inner is cleared
  // separately at the end.
  VARIANT variantRef = ByRefArg(VT_VARIANT, &inner);
  // 2 to the power of 40: its low 32 bits are 0, so a conversion that cut the value would pass 0
  // to the slot instead of reporting the overflow.
  VARIANT bigNumber = TypedArg(VT_I8, 0x10000000000LL);
  VARIANT real = TypedArg(VT_R8, 0);
  // dblVal replaces the bits in the union and vt stays VT_R8. 1.0 would fit a LONG exactly, so the
  // refusal comes from the type and not from the value.
  real.dblVal = 1.0;

  struct Case {
    const char* what;
    DISPID member;
    WORD flags;
    // DispatchArguments can be neither copied nor moved, so each row builds its own in place.
    // Params() is not const, which is why the array and the loop variable are not either.
    DispatchArguments arguments;
    HRESULT expected;
    const char16_t* call;  // the slot call seen, null when none was made
    // An index into rgvarg, which runs backwards. With the two arguments 129 and x, the bad second
    // one is reported as 0; with x and 1, the bad first one is reported as 1.
    UINT argumentError;    // for a refused argument
  };
  // The value DispatchOutcome starts with, so kNone requires that Invoke left the argument index
  // alone.
  constexpr UINT kNone = 0xFFFFFFFFu;
  // The rows that reach a slot come first and the refused ones after them. VT_UI4 0x7FFFFFFF
  // arrives as 2147483647, but 0x80000000 overflows, as does the text 2147483648. A wrong kind of
  // value gives DISP_E_TYPEMISMATCH, and a value of a usable kind that LONG cannot hold gives
  // DISP_E_OVERFLOW. Faults in the list as a whole, such as a wrong count, give no argument index.
  Case kCases[] = {
      {"arguments arrive in reverse order",
       kAuthenticate,
       DISPATCH_METHOD,
       {TextArg(u"datei.rdh"), TextArg(u"geheim")},
       S_OK,
       u"Authenticate('datei.rdh','geheim')",
       kNone},
      {"four arguments take the defaults",
       kImportPublicKey,
       DISPATCH_METHOD,
       {LongArg(150), LongArg(1), LongArg(2), TextArg(u"AB")},
       S_OK,
       u"ImportPublicKey(150,1,2,'AB',0,'')",
       kNone},
      {"an omitted optional argument takes its default",
       kImportPublicKey,
       DISPATCH_METHOD,
       {LongArg(145), LongArg(3), LongArg(4), TextArg(u"CD"), OmittedArg(), TextArg(u"zert")},
       S_OK,
       u"ImportPublicKey(145,3,4,'CD',0,'zert')",
       kNone},
      {"all six arguments",
       kImportPublicKey,
       DISPATCH_METHOD,
       {LongArg(145), LongArg(3), LongArg(4), TextArg(u"CD"), LongArg(1), TextArg(u"")},
       S_OK,
       u"ImportPublicKey(145,3,4,'CD',1,'')",
       kNone},
      {"VT_I2",
       kGeneratePrivateKey,
       DISPATCH_METHOD,
       {TypedArg(VT_I2, 129)},
       S_OK,
       u"GeneratePrivateKey(129)",
       kNone},
      {"VT_BOOL",
       kGeneratePrivateKey,
       DISPATCH_METHOD,
       {TypedArg(VT_BOOL, -1)},
       S_OK,
       u"GeneratePrivateKey(-1)",
       kNone},
      {"VT_EMPTY",
       kGeneratePrivateKey,
       DISPATCH_METHOD,
       {TypedArg(VT_EMPTY, 0)},
       S_OK,
       u"GeneratePrivateKey(0)",
       kNone},
      {"VT_UI4 in range",
       kGeneratePrivateKey,
       DISPATCH_METHOD,
       {TypedArg(VT_UI4, 0x7FFFFFFF)},
       S_OK,
       u"GeneratePrivateKey(2147483647)",
       kNone},
      {"decimal text",
       kGeneratePrivateKey,
       DISPATCH_METHOD,
       {TextArg(u"134")},
       S_OK,
       u"GeneratePrivateKey(134)",
       kNone},
      {"the lowest number as text",
       kGeneratePrivateKey,
       DISPATCH_METHOD,
       {TextArg(u"-2147483648")},
       S_OK,
       u"GeneratePrivateKey(-2147483648)",
       kNone},
      {"by reference",
       kGeneratePrivateKey,
       DISPATCH_METHOD,
       {ByRefArg(VT_I4, &byRefNumber)},
       S_OK,
       u"GeneratePrivateKey(150)",
       kNone},
      {"text by reference, with blanks",
       kGeneratePrivateKey,
       DISPATCH_METHOD,
       {ByRefArg(VT_BSTR, &byRefBstr)},
       S_OK,
       u"GeneratePrivateKey(-7)",
       kNone},
      {"a variant by reference",
       kGeneratePrivateKey,
       DISPATCH_METHOD,
       {variantRef},
       S_OK,
       u"GeneratePrivateKey(200)",
       kNone},
      {"numbers become text",
       kSignMessageDigest,
       DISPATCH_METHOD,
       {LongArg(129), LongArg(-42)},
       S_OK,
       u"SignMessageDigest(129,'-42')",
       kNone},
      {"VT_EMPTY becomes the empty text",
       kSignMessageDigest,
       DISPATCH_METHOD,
       {LongArg(129), TypedArg(VT_EMPTY, 0)},
       S_OK,
       u"SignMessageDigest(129,'')",
       kNone},
      {"a null BSTR stays null",
       kSignMessageDigest,
       DISPATCH_METHOD,
       {LongArg(129), TypedArg(VT_BSTR, 0)},
       S_OK,
       u"SignMessageDigest(129,null)",
       kNone},
      {"property get with both flags",
       kKeyAttribute,
       DISPATCH_METHOD | DISPATCH_PROPERTYGET,
       {LongArg(129), LongArg(8)},
       S_OK,
       u"get_KeyAttribute(129,8)",
       kNone},
      {"property put with its named value", kParameter, DISPATCH_PROPERTYPUT,
       DispatchArguments({TextArg(u"BankCode")}, {{DISPID_PROPERTYPUT, TextArg(u"10020030")}}),
       S_OK, u"put_Parameter('BankCode','10020030')", kNone},
      {"property get",
       kParameter,
       DISPATCH_PROPERTYGET,
       {TextArg(u"UserID")},
       S_OK,
       u"get_Parameter('UserID')",
       kNone},
      {"named arguments in any order", kAuthenticate, DISPATCH_METHOD,
       DispatchArguments({}, {{1, TextArg(u"pw")}, {0, TextArg(u"id")}}), S_OK,
       u"Authenticate('id','pw')", kNone},
      {"text that is no number",
       kGeneratePrivateKey,
       DISPATCH_METHOD,
       {TextArg(u"12x")},
       DISP_E_TYPEMISMATCH,
       nullptr,
       0},
      {"empty text is no number",
       kGeneratePrivateKey,
       DISPATCH_METHOD,
       {TextArg(u"")},
       DISP_E_TYPEMISMATCH,
       nullptr,
       0},
      {"a floating-point argument",
       kGeneratePrivateKey,
       DISPATCH_METHOD,
       {real},
       DISP_E_TYPEMISMATCH,
       nullptr,
       0},
      {"VT_NULL",
       kGeneratePrivateKey,
       DISPATCH_METHOD,
       {TypedArg(VT_NULL, 0)},
       DISP_E_TYPEMISMATCH,
       nullptr,
       0},
      {"an omitted required argument",
       kGeneratePrivateKey,
       DISPATCH_METHOD,
       {OmittedArg()},
       DISP_E_TYPEMISMATCH,
       nullptr,
       0},
      {"a number beyond 32 bits",
       kGeneratePrivateKey,
       DISPATCH_METHOD,
       {bigNumber},
       DISP_E_OVERFLOW,
       nullptr,
       0},
      {"VT_UI4 beyond LONG",
       kGeneratePrivateKey,
       DISPATCH_METHOD,
       {TypedArg(VT_UI4, 0x80000000)},
       DISP_E_OVERFLOW,
       nullptr,
       0},
      {"text beyond LONG",
       kGeneratePrivateKey,
       DISPATCH_METHOD,
       {TextArg(u"2147483648")},
       DISP_E_OVERFLOW,
       nullptr,
       0},
      {"the second argument is rgvarg[0]",
       kKeyAttribute,
       DISPATCH_PROPERTYGET,
       {LongArg(129), TextArg(u"x")},
       DISP_E_TYPEMISMATCH,
       nullptr,
       0},
      {"the first argument is rgvarg[1]",
       kKeyAttribute,
       DISPATCH_PROPERTYGET,
       {TextArg(u"x"), LongArg(1)},
       DISP_E_TYPEMISMATCH,
       nullptr,
       1},
      {"too few arguments",
       kAuthenticate,
       DISPATCH_METHOD,
       {TextArg(u"id")},
       DISP_E_BADPARAMCOUNT,
       nullptr,
       kNone},
      {"too many arguments",
       kAuthenticate,
       DISPATCH_METHOD,
       {TextArg(u"id"), TextArg(u"pw"), TextArg(u"x")},
       DISP_E_BADPARAMCOUNT,
       nullptr,
       kNone},
      {"a [retval] is no argument",
       kSignMessageDigest,
       DISPATCH_METHOD,
       {LongArg(129), TextArg(u"d"), TextArg(u"r")},
       DISP_E_BADPARAMCOUNT,
       nullptr,
       kNone},
      {"property put without DISPID_PROPERTYPUT",
       kParameter,
       DISPATCH_PROPERTYPUT,
       {TextArg(u"BankCode"), TextArg(u"1")},
       DISP_E_PARAMNOTFOUND,
       nullptr,
       kNone},
      {"a named argument that is no parameter", kEraseKey, DISPATCH_METHOD,
       DispatchArguments({}, {{3, LongArg(129)}}), DISP_E_PARAMNOTFOUND, nullptr, 0},
      {"a member id without a method",
       0x60020001,
       DISPATCH_METHOD,
       {},
       DISP_E_MEMBERNOTFOUND,
       nullptr,
       kNone},
      {"a method is no property",
       kEraseKey,
       DISPATCH_PROPERTYGET,
       {LongArg(129)},
       DISP_E_MEMBERNOTFOUND,
       nullptr,
       kNone},
      {"a read-only property cannot be put", kKeyAttribute, DISPATCH_PROPERTYPUT,
       DispatchArguments({LongArg(1)}, {{DISPID_PROPERTYPUT, LongArg(2)}}), DISP_E_MEMBERNOTFOUND,
       nullptr, kNone},
  };

  RecordingSecurity3 target;
  for (Case& c : kCases) {
    // target is shared by all rows, so the last call is wiped first; otherwise a refused row would
    // see the text of the row before it.
    target.call.clear();
    DispatchOutcome outcome;
    // Params() gives rgvarg with the named values in front. Authenticate with pw named 1 and id
    // named 0 is thus sent as {pw, id} with the ids {1, 0}, and the slot still sees 'id','pw'
    // because the ids decide, not the places.
    EXPECT_EQ(typeInfo_->Invoke(&target, c.member, c.flags, c.arguments.Params(), &outcome.result,
                                &outcome.exception, &outcome.argumentError),
              c.expected)
        << c.what;
    EXPECT_EQ(target.call, c.call == nullptr ? u"" : c.call) << c.what;
    EXPECT_EQ(outcome.argumentError, c.argumentError) << c.what;
  }
  Component().VariantClear(&inner);
}

// A host's DISPPARAMS are not trusted: counts that disagree with the arrays
// and null pointers, also inside VT_BYREF variants, are refused before any
// slot is called and without reading past what the host handed over.
TEST_F(DispatchTest, InvokeRefusesMalformedParameterBlocks) {
  if (SystemTypeInformation()) GTEST_SKIP() << "on Windows the system's Invoke converts";
  RecordingSecurity3 target;
  VARIANT one = LongArg(129);
  DISPID putId = DISPID_PROPERTYPUT;
  // nestedRef serves twice: given directly it is a null variant reference, and behind refToRef it
  // is a second level of reference, which is refused too. nullLongInside puts the null one level
  // deeper, behind a valid variant reference, where a check of the outer pointer alone would miss
  // it.
  VARIANT nestedRef = ByRefArg(VT_VARIANT, nullptr);
  VARIANT refToRef = ByRefArg(VT_VARIANT, &nestedRef);
  VARIANT nullLongInside = ByRefArg(VT_I4, nullptr);
  VARIANT refToNullLong = ByRefArg(VT_VARIANT, &nullLongInside);
  VARIANT nullLong = ByRefArg(VT_I4, nullptr);
  VARIANT nullText = ByRefArg(VT_BSTR, nullptr);
  VARIANT nullBool = ByRefArg(VT_BOOL, nullptr);
  VARIANT emptyRef = ByRefArg(VT_EMPTY, &one);

  constexpr UINT kNone = 0xFFFFFFFFu;
  struct Case {
    const char* what;
    DISPID member;
    WORD flags;
    // Filled by hand as rgvarg, rgdispidNamedArgs, cArgs, cNamedArgs, since DispatchArguments
    // takes its counts from its vectors and cannot make them disagree. {&one, &putId, 1, 2} claims
    // two named arguments among one.
    DISPPARAMS params;
    HRESULT expected;
    UINT argumentError;
  };
  // The first rows break the block itself and leave argumentError untouched; from the null number
  // reference on, the block is sound but holds one bad variant, so index 0 is reported. The count
  // of 0x10000 comes with only one real variant behind &one, so it has to be compared with the
  // method's before the array is walked.
  const Case kCases[] = {
      {"arguments without an array",
       kEraseKey,
       DISPATCH_METHOD,
       {nullptr, nullptr, 1, 0},
       E_INVALIDARG,
       kNone},
      {"more named arguments than arguments",
       kEraseKey,
       DISPATCH_METHOD,
       {&one, &putId, 1, 2},
       E_INVALIDARG,
       kNone},
      {"named arguments without their ids",
       kEraseKey,
       DISPATCH_METHOD,
       {&one, nullptr, 1, 1},
       E_INVALIDARG,
       kNone},
      {"a count far beyond the method's",
       kEraseKey,
       DISPATCH_METHOD,
       {&one, nullptr, 0x10000, 0},
       DISP_E_BADPARAMCOUNT,
       kNone},
      {"a put with the put id but without arguments",
       kParameter,
       DISPATCH_PROPERTYPUT,
       {nullptr, &putId, 0, 1},
       E_INVALIDARG,
       kNone},
      {"a number by a null reference",
       kEraseKey,
       DISPATCH_METHOD,
       {&nullLong, nullptr, 1, 0},
       DISP_E_TYPEMISMATCH,
       0},
      {"a boolean by a null reference",
       kEraseKey,
       DISPATCH_METHOD,
       {&nullBool, nullptr, 1, 0},
       DISP_E_TYPEMISMATCH,
       0},
      {"a text by a null reference",
       kChangePassphrase,
       DISPATCH_METHOD,
       {&nullText, nullptr, 1, 0},
       DISP_E_TYPEMISMATCH,
       0},
      {"a variant by a null reference",
       kEraseKey,
       DISPATCH_METHOD,
       {&nestedRef, nullptr, 1, 0},
       DISP_E_TYPEMISMATCH,
       0},
      {"a variant by reference to a variant by reference",
       kEraseKey,
       DISPATCH_METHOD,
       {&refToRef, nullptr, 1, 0},
       DISP_E_TYPEMISMATCH,
       0},
      {"a variant by reference holding a null reference",
       kEraseKey,
       DISPATCH_METHOD,
       {&refToNullLong, nullptr, 1, 0},
       DISP_E_TYPEMISMATCH,
       0},
      {"VT_EMPTY by reference",
       kEraseKey,
       DISPATCH_METHOD,
       {&emptyRef, nullptr, 1, 0},
       DISP_E_TYPEMISMATCH,
       0},
  };
  for (const Case& c : kCases) {
    target.call.clear();
    DISPPARAMS params = c.params;
    DispatchOutcome outcome;
    EXPECT_EQ(typeInfo_->Invoke(&target, c.member, c.flags, &params, &outcome.result,
                                &outcome.exception, &outcome.argumentError),
              c.expected)
        << c.what;
    EXPECT_EQ(target.call, u"") << c.what;
    EXPECT_EQ(outcome.argumentError, c.argumentError) << c.what;
  }
  DispatchOutcome outcome;
  EXPECT_EQ(typeInfo_->Invoke(&target, kEraseKey, DISPATCH_METHOD, nullptr, &outcome.result,
                              &outcome.exception, &outcome.argumentError),
            E_INVALIDARG);
  EXPECT_EQ(target.call, u"");
}

// Each block has its own outcome, so the result of one call is freed before the next and cannot be
// taken for the next one's. The null exception and argument-index pointers show that Invoke
// accepts a caller who wants neither.
TEST_F(DispatchTest, InvokeReturnsTheRetvalInTheResult) {
  RecordingSecurity3 target;
  {
    DispatchOutcome outcome;
    DispatchArguments arguments{LongArg(129), TextArg(u"00")};
    ASSERT_EQ(typeInfo_->Invoke(&target, kSignMessageDigest, DISPATCH_METHOD, arguments.Params(),
                                &outcome.result, nullptr, nullptr),
              S_OK);
    ASSERT_EQ(outcome.result.vt, VT_BSTR);
    EXPECT_EQ(TextOf(outcome.result.bstrVal), u"Ergebnis");
  }
  {
    DispatchOutcome outcome;
    DispatchArguments arguments{LongArg(145), TextArg(u"00"), TextArg(u"11")};
    ASSERT_EQ(typeInfo_->Invoke(&target, kVerifySignature, DISPATCH_METHOD, arguments.Params(),
                                &outcome.result, nullptr, nullptr),
              S_OK);
    ASSERT_EQ(outcome.result.vt, VT_BOOL);
    EXPECT_EQ(outcome.result.boolVal, VARIANT_TRUE);
  }
  {
    DispatchOutcome outcome;  // a method without a [retval] leaves the result empty
    DispatchArguments arguments{LongArg(129)};
    ASSERT_EQ(typeInfo_->Invoke(&target, kEraseKey, DISPATCH_METHOD, arguments.Params(),
                                &outcome.result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(outcome.result.vt, VT_EMPTY);
  }
  // Without a result variant the [retval] string is freed, not leaked.
  DispatchArguments arguments{TextArg(u"UserID")};
  EXPECT_EQ(typeInfo_->Invoke(&target, kParameter, DISPATCH_PROPERTYGET, arguments.Params(),
                              nullptr, nullptr, nullptr),
            S_OK);
}

// A failing method: DISP_E_EXCEPTION, with the exception filled from the
// error information the method left on the thread, which is taken.
TEST_F(DispatchTest, FailingMethodGivesAnException) {
  RecordingSecurity3 target;
  target.outcome = E_FAIL;
  Ref<ICreateErrorInfo> create;
  // The test builds the error object itself with the component's CreateErrorInfo, as
  // RecordingSecurity3 only returns the HRESULT and leaves no error information.
  ASSERT_EQ(Component().CreateErrorInfo(reinterpret_cast<ICreateErrorInfo**>(create.Put())), S_OK);
  std::u16string description = u"Schlüssel fehlt";
  std::u16string source = u"Test.Quelle";
  create->SetDescription(reinterpret_cast<LPOLESTR>(description.data()));
  create->SetSource(reinterpret_cast<LPOLESTR>(source.data()));
  Ref<IErrorInfo> info;
  ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, info.Put()), S_OK);
  // Set before Invoke, so the information is already on the thread when the slot fails. An Invoke
  // that cleared the thread's error first would lose it, and the description check below would
  // fail.
  Component().SetErrorInfo(0, info.Get());

  DispatchOutcome outcome;
  DispatchArguments arguments{LongArg(129), TextArg(u"00")};
  EXPECT_EQ(typeInfo_->Invoke(&target, kSignMessageDigest, DISPATCH_METHOD, arguments.Params(),
                              &outcome.result, &outcome.exception, nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(outcome.exception.scode, E_FAIL);
  EXPECT_EQ(outcome.exception.wCode, 0);
  EXPECT_EQ(TextOf(outcome.exception.bstrDescription), description);
  EXPECT_EQ(TextOf(outcome.exception.bstrSource), source);
  if (!SystemTypeInformation()) {  // the system's Invoke types the result before the call
    EXPECT_EQ(outcome.result.vt, VT_EMPTY);
  }
  // The strings now belong to the exception and the thread is empty. If the error stayed behind,
  // the second call below would pick up this description for an unrelated failure.
  EXPECT_FALSE(TakeThreadError().present);

  // Without error information the exception carries the HRESULT alone.
  DispatchOutcome bare;
  target.outcome = E_NOTIMPL;
  EXPECT_EQ(typeInfo_->Invoke(&target, kSignMessageDigest, DISPATCH_METHOD, arguments.Params(),
                              &bare.result, &bare.exception, nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(bare.exception.scode, E_NOTIMPL);
  EXPECT_EQ(bare.exception.bstrDescription, nullptr);
}

// Through the object itself: a gated method on a medium that is not
// authenticated fails with the component's German text as the exception.
TEST_F(DispatchTest, ObjectInvokeReportsTheComponentsError) {
  DispatchOutcome outcome;
  DispatchArguments arguments{LongArg(129), TextArg(u"0123456789ABCDEF0123456789ABCDEF01234567")};
  // The id is looked up by name first, as a script host does. An unknown name would give
  // DISPID_UNKNOWN, and Invoke would then not reach the method.
  EXPECT_EQ(object_->Invoke(MemberId(object_.Get(), u"SignMessageDigest"), GUID_NULL, 0x0409,
                            DISPATCH_METHOD, arguments.Params(), &outcome.result,
                            &outcome.exception, &outcome.argumentError),
            DISP_E_EXCEPTION);
  EXPECT_EQ(outcome.exception.scode, E_UNEXPECTED);
  EXPECT_EQ(TextOf(outcome.exception.bstrDescription), kNotAuthenticated);
  EXPECT_EQ(TextOf(outcome.exception.bstrSource), kProgId);
  if (!SystemTypeInformation()) {  // the system's Invoke types the result before the call
    EXPECT_EQ(outcome.result.vt, VT_EMPTY);
  }

  DispatchOutcome unknown;
  // No arguments: rgvarg is null with a count of 0, so the block is valid and the unknown id is
  // all there is to refuse.
  DispatchArguments none{};
  EXPECT_EQ(object_->Invoke(0x12345, GUID_NULL, 0x0409, DISPATCH_METHOD, none.Params(),
                            &unknown.result, &unknown.exception, nullptr),
            DISP_E_MEMBERNOTFOUND);
}

}  // namespace
