// The class factory and the module's lock count as a host sees them.
#include <thread>
#include <vector>

#include "host_fixture.h"

namespace {

using ModuleTest = HostTest;

// A failed request is only recorded here and does not end the test, so a test that cannot go on
// without a factory asserts on the returned reference itself.
Ref<IClassFactory> Factory() {
  Ref<IClassFactory> factory;
  EXPECT_EQ(Component().DllGetClassObject(CLSID_ZIMSecurityRDH, IID_IClassFactory, factory.Put()),
            S_OK);
  return factory;
}

TEST_F(ModuleTest, ClassObjectRequests) {
  const CLSID kOtherClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  // The out-pointer starts at Sentinel(), so the null found after a refusal was written by the
  // call and was not simply there before.
  void* p = Sentinel();
  EXPECT_EQ(Component().DllGetClassObject(kOtherClass, IID_IClassFactory, &p),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(Component().DllGetClassObject(CLSID_ZIMSecurityRDH, IID_IClassFactory, nullptr),
            E_POINTER);

  // The class object is the factory, so an interface of the objects it makes is refused. The
  // pointer is set again because the first refusal left it null.
  p = Sentinel();
  EXPECT_EQ(Component().DllGetClassObject(CLSID_ZIMSecurityRDH, IID_IZIMSecurity, &p),
            E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
}

TEST_F(ModuleTest, FactoryIsCachedAndDoesNotHoldTheModule) {
  Ref<IClassFactory> first = Factory();
  Ref<IUnknown> second;
  ASSERT_EQ(Component().DllGetClassObject(CLSID_ZIMSecurityRDH, IID_IUnknown, second.Put()), S_OK);
  EXPECT_EQ(static_cast<IUnknown*>(first.Get()), second.Get());
  // Two references to the factory are held at this moment, and neither counts as a lock.
  EXPECT_EQ(Component().DllCanUnloadNow(), S_OK) << "a factory alone does not keep the library";

  first.Reset();
  second.Reset();
  // Both temporary references live until the comparison is done. Two separate factories would
  // therefore have two addresses, and equal ones cannot come from reused memory.
  EXPECT_EQ(Factory().Get(), Factory().Get())
      << "the cache keeps the factory after the host let go";
}

TEST_F(ModuleTest, FactoryQueryInterface) {
  Ref<IClassFactory> factory = Factory();
  ASSERT_TRUE(factory);
  EXPECT_EQ(factory->QueryInterface(IID_IClassFactory, nullptr), E_POINTER);
  void* p = Sentinel();
  EXPECT_EQ(factory->QueryInterface(IID_IDispatch, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  Ref<IUnknown> unknown;
  EXPECT_EQ(factory->QueryInterface(IID_IUnknown, unknown.Put()), S_OK);
  // COM identity: asking for IUnknown gives the same pointer each time, which is how a host tells
  // whether two interfaces belong to one object.
  EXPECT_EQ(unknown.Get(), static_cast<IUnknown*>(factory.Get()));
}

TEST_F(ModuleTest, ObjectsAndServerLocksHoldTheModule) {
  Ref<IClassFactory> factory = Factory();
  ASSERT_TRUE(factory);
  EXPECT_EQ(Component().DllCanUnloadNow(), S_OK);
  {
    // Traced count of living objects: 2 after both calls, 1 after a.Reset(), 0 once the block ends
    // and releases b. The module may be unloaded only at 0.
    Ref<IZIMSecurity> a, b;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IZIMSecurity, a.Put()), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IZIMSecurity, b.Put()), S_OK);
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_EQ(Component().DllCanUnloadNow(), S_FALSE);
    a.Reset();
    EXPECT_EQ(Component().DllCanUnloadNow(), S_FALSE);
  }
  EXPECT_EQ(Component().DllCanUnloadNow(), S_OK);

  // Server locks add up: two calls with TRUE need two with FALSE, so the module is still held
  // after the first unlock. The calls must balance, because the count belongs to the module and a
  // leftover lock would show in later tests of the same process.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory.Reset();
  EXPECT_EQ(Component().DllCanUnloadNow(), S_FALSE) << "server locks outlive the factory reference";
  // LockServer is a method of the factory, so a new reference is needed to undo the locks taken
  // through the old one.
  factory = Factory();
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(Component().DllCanUnloadNow(), S_FALSE);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(Component().DllCanUnloadNow(), S_OK);
}

TEST_F(ModuleTest, CreateInstanceErrors) {
  Ref<IClassFactory> factory = Factory();
  ASSERT_TRUE(factory);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IZIMSecurity, nullptr), E_POINTER);

  // This object holds the module as well, so it is reset before the last check; otherwise
  // DllCanUnloadNow would answer S_FALSE whatever the refused calls did.
  Ref<IUnknown> outer = NewObject<IUnknown>(IID_IUnknown);  // any object will do as the outer one
  struct Case {
    const char* what;
    IUnknown* outer;
    const IID* iid;
    HRESULT expected;
  };
  // The first two cases pass an outer object and fail for aggregation; the other two pass none, so
  // the requested interface alone decides.
  const Case kCases[] = {
      {"aggregation asks for IUnknown only", outer.Get(), &IID_IZIMSecurity, CLASS_E_NOAGGREGATION},
      {"aggregation asks for IUnknown only", outer.Get(), &IID_IDispatch, CLASS_E_NOAGGREGATION},
      {"interface the object lacks", nullptr, &IID_IClassFactory, E_NOINTERFACE},
      {"interface the object lacks", nullptr, &IID_ITypeInfo, E_NOINTERFACE},
  };
  for (const Case& c : kCases) {
    void* p = Sentinel();
    EXPECT_EQ(factory->CreateInstance(c.outer, *c.iid, &p), c.expected) << c.what;
    EXPECT_EQ(p, nullptr) << c.what;
  }
  outer.Reset();
  EXPECT_EQ(Component().DllCanUnloadNow(), S_OK) << "a refused object is gone again";
}

// Factory requests and objects on many threads at once: one factory, and
// the lock count back at zero when every object is gone.
TEST_F(ModuleTest, ConcurrentRequestsShareOneFactoryAndCountExactly) {
  constexpr int kThreads = 8;
  constexpr int kObjectsPerThread = 200;
  // These pointers own nothing. Each thread drops its reference when it ends, and afterwards only
  // the addresses are compared.
  std::vector<IUnknown*> factories(kThreads, nullptr);
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while threads run. Each thread writes
    // only the elements at its own t, so the vectors need no lock.
    threads.emplace_back([&, t] {
      Ref<IClassFactory> factory;
      if (FAILED(Component().DllGetClassObject(CLSID_ZIMSecurityRDH, IID_IClassFactory,
                                               factory.Put()))) {
        ++failures[t];
        return;
      }
      factories[t] = factory.Get();
      // Each object is released before the next is made, so 8 threads with 200 rounds raise and
      // lower the count 1600 times with at most 8 objects alive at once.
      for (int i = 0; i < kObjectsPerThread; ++i) {
        Ref<IZIMSecurity2> object;
        if (FAILED(factory->CreateInstance(nullptr, IID_IZIMSecurity2, object.Put())))
          ++failures[t];
      }
    });
  }
  // Joining comes first: it makes the threads' results visible here and ensures that their
  // references are gone before the lock count is read.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], 0);
    EXPECT_EQ(factories[t], factories[0]);
  }
  EXPECT_EQ(Component().DllCanUnloadNow(), S_OK);
}

// The module-wide type information, reached from many threads at once (each
// with objects of its own): every thread sees the one type information.
TEST_F(ModuleTest, ConcurrentDispatchCallsShareOneTypeInformation) {
  constexpr int kThreads = 8;
  std::vector<ITypeInfo*> seen(kThreads, nullptr);
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  // One factory reference serves all the threads; it outlives them because they are joined before
  // the test returns.
  Ref<IClassFactory> factory = Factory();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Ref<IDispatch> object;
      if (FAILED(factory->CreateInstance(nullptr, IID_IDispatch, object.Put()))) {
        ++failures[t];
        return;
      }
      Ref<ITypeInfo> typeInfo;
      // A failure here does not end the thread, so a thread in which both dispatch calls fail
      // counts 2. Only a missing object returns early, leaving its entry in seen null.
      if (FAILED(object->GetTypeInfo(0, 0x0409, reinterpret_cast<ITypeInfo**>(typeInfo.Put())))) {
        ++failures[t];
      }
      seen[t] = typeInfo.Get();
      // LPOLESTR points to writable characters, hence a local array and not a pointer to the
      // literal.
      char16_t name[] = u"EraseKey";
      LPOLESTR names[] = {reinterpret_cast<LPOLESTR>(name)};
      DISPID id = 0;
      if (object->GetIDsOfNames(GUID_NULL, names, 1, 0x0409, &id) != S_OK || id != 0x6002000C) {
        ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], 0);
    EXPECT_EQ(seen[t], seen[0]);
  }
}

}  // namespace
