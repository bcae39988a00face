// The small COM runtime the library exports: strings and variants with
// Windows' semantics.
#include "dispatch_host.h"
#include "host_fixture.h"

namespace {

using RuntimeTest = HostTest;

TEST_F(RuntimeTest, Strings) {
  const ComponentExports& c = Component();
  EXPECT_EQ(c.SysAllocString(nullptr), nullptr);
  EXPECT_EQ(c.SysStringLen(nullptr), 0u);
  EXPECT_EQ(c.SysStringByteLen(nullptr), 0u);
  c.SysFreeString(nullptr);

  BSTR part = c.SysAllocStringLen(reinterpret_cast<const OLECHAR*>(u"abc"), 2);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(c.SysStringLen(part), 2u);
  EXPECT_EQ(c.SysStringByteLen(part), 4u);
  EXPECT_EQ(part[2], 0) << "a terminator follows the counted units";
  c.SysFreeString(part);

  BSTR embedded = c.SysAllocStringLen(reinterpret_cast<const OLECHAR*>(u"a\0b"), 3);
  EXPECT_EQ(c.SysStringLen(embedded), 3u) << "the length counts, not the first zero";
  c.SysFreeString(embedded);

  BSTR empty = c.SysAllocString(reinterpret_cast<const OLECHAR*>(u""));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(c.SysStringLen(empty), 0u);
  c.SysFreeString(empty);
}

// An object that counts its references, to see VariantClear release it.
class Counted final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++count; }
  ULONG Release() override { return --count; }
  ULONG count = 1;
};

TEST_F(RuntimeTest, VariantClearFreesWhatTheVariantOwns) {
  const ComponentExports& c = Component();
  VARIANT v;
  v.vt = VT_I8;
  c.VariantInit(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);

  v = TextArg(u"frei");  // LeakSanitizer sees the string if it stays
  EXPECT_EQ(c.VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);

  Counted object;
  object.AddRef();
  v.vt = VT_UNKNOWN;
  v.punkVal = &object;
  EXPECT_EQ(c.VariantClear(&v), S_OK);
  EXPECT_EQ(object.count, 1u);

  object.AddRef();
  v.vt = VT_DISPATCH;
  v.pdispVal = reinterpret_cast<IDispatch*>(&object);  // only IUnknown's slots are used
  EXPECT_EQ(c.VariantClear(&v), S_OK);
  EXPECT_EQ(object.count, 1u);

  // By reference nothing is owned: the referenced string stays valid.
  HostString held(u"bleibt");
  BSTR reference = held.Get();
  v = ByRefArg(VT_BSTR, &reference);
  EXPECT_EQ(c.VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(held.Text(), u"bleibt");

  EXPECT_EQ(c.VariantClear(nullptr), E_INVALIDARG);
}

TEST_F(RuntimeTest, VariantClearRefusesWhatItCannotClear) {
  const VARTYPE kRefused[] = {
      15,  // no variant type
      VT_VOID,
      VT_HRESULT,
      VT_PTR,               // types of descriptions, not of variants
      VT_EMPTY | VT_BYREF,  // VT_EMPTY and VT_NULL take no modifier
      VT_BSTR | VT_VECTOR,  // vectors belong to property sets
      VT_BSTR | VT_ARRAY,   // this runtime has no SAFEARRAY
      VT_RECORD,            // nor records
  };
  for (VARTYPE vt : kRefused) {
    VARIANT v = TypedArg(vt, 0);
    EXPECT_EQ(Component().VariantClear(&v), DISP_E_BADVARTYPE) << vt;
    EXPECT_EQ(v.vt, vt) << "a refused variant stays as it was";
  }
}

}  // namespace
