// Object identity, interface table, reference counting and aggregation of
// ZIMSecurityRDH as a host sees them.
#include <atomic>

#include "host_fixture.h"

namespace {

using IdentityTest = HostTest;

// A pointer from QueryInterface, or null.
void* Query(IUnknown* object, REFIID riid) {
  void* p = nullptr;
  if (FAILED(object->QueryInterface(riid, &p))) return nullptr;
  // The reference goes back at once, so the result is borrowed: it is good for comparing
  // addresses, and for calls only while the caller holds another reference to the object.
  static_cast<IUnknown*>(p)->Release();
  return p;
}

TEST_F(IdentityTest, EntryPointsFollowTheInterfaceTable) {
  Ref<IUnknown> object = NewObject<IUnknown>(IID_IZIMSecurity2);
  ASSERT_TRUE(object);
  // These three raw pointers own nothing; the reference in object keeps them valid to the end of
  // the test.
  void* primary = Query(object.Get(), IID_IZIMSecurity);
  void* dual = Query(object.Get(), IID_IZIMSecurity3);
  void* errorSupport = Query(object.Get(), IID_ISupportErrorInfo);
  ASSERT_NE(primary, nullptr);
  ASSERT_NE(dual, nullptr);
  ASSERT_NE(errorSupport, nullptr);
  EXPECT_NE(primary, dual);
  EXPECT_NE(primary, errorSupport);
  EXPECT_NE(dual, errorSupport);

  struct Expected {
    const IID* iid;
    void* entryPoint;
  };
  // IUnknown is expected at the dual entry point, not at the primary one, although the object was
  // created through IZIMSecurity2. COM identity rests on this: a query for IUnknown must give the
  // same pointer whichever interface it starts from.
  const Expected kTable[] = {
      {&IID_IZIMSecurity, primary}, {&IID_IZIMSecurity2, primary},
      {&IID_IUnknown, dual},        {&IID_IDispatch, dual},
      {&IID_IZIMSecurity3, dual},   {&IID_ISupportErrorInfo, errorSupport},
  };
  // The same answers from every entry point: one object behind all three.
  for (void* from : {primary, dual, errorSupport}) {
    for (const Expected& row : kTable) {
      EXPECT_EQ(Query(static_cast<IUnknown*>(from), *row.iid), row.entryPoint);
    }
  }
}

TEST_F(IdentityTest, QueryInterfaceErrors) {
  Ref<IZIMSecurity2> object = NewObject<IZIMSecurity2>(IID_IZIMSecurity2);
  ASSERT_TRUE(object);
  EXPECT_EQ(object->QueryInterface(IID_IZIMSecurity, nullptr), E_POINTER);
  const IID kUnknownInterface = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  for (const IID* iid : {&IID_IClassFactory, &IID_ITypeInfo, &kUnknownInterface}) {
    // On failure the out pointer must be nulled as well, so a caller that ignores the result
    // doesn't go on with a stale pointer.
    void* p = Sentinel();
    EXPECT_EQ(object->QueryInterface(*iid, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
  }
}

TEST_F(IdentityTest, AllEntryPointsShareOneCount) {
  IZIMSecurity2* primary = nullptr;
  // Raw pointers instead of Ref keep every count visible. Creation gives 1 and AddRef 2; the query
  // for dual makes 3 and its AddRef 4; the query for errorSupport makes 5, so the first Release
  // returns 4.
  ASSERT_EQ(CreateObject(nullptr, IID_IZIMSecurity2, reinterpret_cast<void**>(&primary)), S_OK);
  EXPECT_EQ(primary->AddRef(), 2u);
  IZIMSecurity3* dual = nullptr;
  ASSERT_EQ(primary->QueryInterface(IID_IZIMSecurity3, reinterpret_cast<void**>(&dual)), S_OK);
  EXPECT_EQ(dual->AddRef(), 4u);
  ISupportErrorInfo* errorSupport = nullptr;
  ASSERT_EQ(dual->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&errorSupport)),
            S_OK);
  EXPECT_EQ(errorSupport->Release(), 4u);
  EXPECT_EQ(dual->Release(), 3u);
  EXPECT_EQ(dual->Release(), 2u);
  // Two references are left here, both released through primary below, so the module must still
  // refuse to unload.
  EXPECT_EQ(Component().DllCanUnloadNow(), S_FALSE);
  EXPECT_EQ(primary->Release(), 1u);
  EXPECT_EQ(primary->Release(), 0u);  // the last release destroys the object
  EXPECT_EQ(Component().DllCanUnloadNow(), S_OK);
}

TEST_F(IdentityTest, EveryInterfaceSupportsErrorInfo) {
  Ref<ISupportErrorInfo> object = NewObject<ISupportErrorInfo>(IID_ISupportErrorInfo);
  ASSERT_TRUE(object);
  const IID kUnknownInterface = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  for (const IID* iid : {&IID_IZIMSecurity, &IID_IZIMSecurity2, &IID_IZIMSecurity3, &IID_IDispatch,
                         &GUID_NULL, &kUnknownInterface}) {
    // The answer is S_OK for any IID asked, even GUID_NULL and one the object does not implement.
    EXPECT_EQ(object->InterfaceSupportsErrorInfo(*iid), S_OK);
  }
}

// A controlling object that answers IUnknown and ISupportErrorInfo itself
// and knows nothing else; it holds the inner object's non-delegating
// IUnknown, as an aggregating host does.
class OuterObject final : public ISupportErrorInfo {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISupportErrorInfo) {
      *ppv = static_cast<ISupportErrorInfo*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    // This refusal is what sends the inner object's delegated query on to its own interfaces.
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  ULONG STDMETHODCALLTYPE Release() override { return --count_; }  // lives on the test's stack
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID) override { return S_FALSE; }

  ULONG count() const { return count_; }
  // Owns the inner object through its non-delegating IUnknown, whose count is separate from
  // count_.
  Ref<IUnknown> inner;

 private:
  // Starts at 1 for the test's own hold, so a reading of 1 means that no inner entry point is
  // referenced.
  std::atomic<ULONG> count_{1};
};

TEST_F(IdentityTest, AggregatedObjectAsksItsOuterObjectFirst) {
  OuterObject outer;
  // COM allows only IID_IUnknown when creating with an outer object, since the host needs the
  // non-delegating IUnknown to control the inner object's lifetime.
  ASSERT_EQ(CreateObject(&outer, IID_IUnknown, outer.inner.Put()), S_OK);
  EXPECT_EQ(outer.count(), 1u) << "the inner object takes no reference to its outer object";
  EXPECT_EQ(Component().DllCanUnloadNow(), S_FALSE);

  // The non-delegating IUnknown answers IUnknown with itself.
  EXPECT_EQ(Query(outer.inner.Get(), IID_IUnknown), outer.inner.Get());

  IZIMSecurity2* primary = nullptr;
  ASSERT_EQ(outer.inner->QueryInterface(IID_IZIMSecurity2, reinterpret_cast<void**>(&primary)),
            S_OK);
  EXPECT_EQ(outer.count(), 2u) << "references to inner entry points count on the outer object";

  // Through an inner entry point: the outer object's interfaces where it
  // knows them, the inner object's own only where it does not.
  EXPECT_EQ(Query(primary, IID_IUnknown), static_cast<ISupportErrorInfo*>(&outer));
  EXPECT_EQ(Query(primary, IID_ISupportErrorInfo), static_cast<ISupportErrorInfo*>(&outer));
  void* dual = Query(primary, IID_IZIMSecurity3);
  ASSERT_NE(dual, nullptr);
  // Both routes reach the same entry point: the query through primary asks the outer object first
  // and is refused, the one through inner goes straight to the inner object.
  EXPECT_EQ(dual, Query(outer.inner.Get(), IID_IZIMSecurity3));
  EXPECT_EQ(Query(primary, IID_IZIMSecurity), primary);

  EXPECT_EQ(primary->AddRef(), 3u);
  EXPECT_EQ(primary->Release(), 2u);
  // Gives back the reference from the query, taking the outer count from 2 to 1. It must come
  // before the reset below, because references through primary count on the outer object and would
  // not keep the inner one alive.
  primary->Release();
  EXPECT_EQ(outer.count(), 1u);

  outer.inner.Reset();
  EXPECT_EQ(Component().DllCanUnloadNow(), S_OK);
}

}  // namespace
