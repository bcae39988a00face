// The method boundary: what GuardMethod makes of whatever a method throws,
// and HresultOf, which sorts exceptions the same way without publishing.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "com/method_guard.h"
#include "com_boundary/boundary_fixture.h"
#include "com_runtime/system_text.h"
#include "support/messages.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::com;

namespace test {
namespace {

constexpr GUID kForeignInterface = {
    0x1A2B3C4D, 0x5E6F, 0x4071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};

// Marks a row whose description is the system's text for the row's hr.
constexpr char16_t kSystemText[] = u"<system text>";

std::u16string Expected(const char16_t* description, HRESULT hr) {
  if (description != kSystemText) return description;
  return WithoutLineEnd(AnsiText(com_runtime::SystemMessageText(hr)));
}

TEST_F(BoundaryTest, ReportPublishesDescriptionSourceAndNothingElse) {
  const HRESULT hr = GuardMethod(CLSID_ZIMSecurityRDH, [] { ThrowNotAuthenticated(); });
  EXPECT_EQ(hr, E_UNEXPECTED);
  const PublishedError info = TakeThreadError();
  ASSERT_TRUE(info.present);
  EXPECT_EQ(info.description, u"Das Sicherheitsmedium wurde noch nicht authentifiziert.");
  ExpectComponentSource(info);
  EXPECT_TRUE(info.guid == GUID_NULL);
  EXPECT_FALSE(info.hasHelpFile);
  EXPECT_EQ(info.helpContext, 0u);
  EXPECT_FALSE(TakeThreadError().present) << "reading takes the information from the thread";
}

// What is thrown inside a method -> what the host sees.
struct BoundaryCase {
  const char* behaviour;
  void (*body)();
  HRESULT hr;
  const char16_t* description;  // null: no error information; kSystemText: the system's text
};
const BoundaryCase kBoundary[] = {
    {"vmCOM error keeps hr and info", [] { throw vmCOM::Error(E_FAIL, 12); }, E_FAIL,
     u"Die Sicherheitsdatei ist kaputt!"},
    {"vmCOM exception keeps hr, system text", [] { throw vmCOM::Exception(E_INVALIDARG); },
     E_INVALIDARG, kSystemText},
    {"std exception", [] { throw std::length_error("x"); }, E_FAIL, nullptr},
    {"allocation failure", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY, nullptr},
    {"foreign throw", [] { throw 42; }, E_UNEXPECTED, nullptr},
    {"success clears info", [] {}, S_OK, nullptr},
};

TEST_F(BoundaryTest, BoundaryTurnsWhatIsThrownIntoHresultAndInfo) {
  for (const BoundaryCase& c : kBoundary) {
    SCOPED_TRACE(c.behaviour);
    // Information left by an earlier failed call must not survive this one.
    PublishForeignError(u"stale", u"Earlier.Call.1", kForeignInterface);
    EXPECT_EQ(GuardMethod(CLSID_ZIMSecurityRDH, c.body), c.hr);
    const PublishedError info = TakeThreadError();
    if (c.description == nullptr) {
      EXPECT_FALSE(info.present);
    } else {
      ASSERT_TRUE(info.present);
      EXPECT_EQ(WithoutLineEnd(info.description), Expected(c.description, c.hr));
      ExpectComponentSource(info);
    }
  }
}

TEST_F(BoundaryTest, AnotherComponentsFailurePassesThroughUnchanged) {
  constexpr HRESULT kForeignFailure = static_cast<HRESULT>(0x80040155u);
  IErrorInfo* published = nullptr;
  const HRESULT hr = GuardMethod(CLSID_ZIMSecurityRDH, [&] {
    PublishForeignError(u"Segment nicht lesbar", u"Other.Component.1", kForeignInterface);
    // Remember the object the other component published (without a reference).
    IErrorInfo* peek = nullptr;
    GetErrorInfo(0, &peek);
    published = peek;
    SetErrorInfo(0, peek);
    peek->Release();
    ThrowIfFailed(kForeignFailure);
  });
  EXPECT_EQ(hr, kForeignFailure);
  const PublishedError info = TakeThreadError();
  ASSERT_TRUE(info.present);
  EXPECT_EQ(info.identity, published) << "the very object, not a copy";
  EXPECT_EQ(info.description, u"Segment nicht lesbar");
  EXPECT_EQ(info.source, u"Other.Component.1");
  EXPECT_TRUE(info.guid == kForeignInterface);
}

// The same sort without error information, for the binding's other places
// that must not let an exception out.
struct ResultCase {
  const char* behaviour;
  HRESULT (*run)();
  HRESULT hr;
};
const ResultCase kResults[] = {
    {"vmCOM error: its hr", [] { return HresultOf([] { ThrowDamagedFile(); }); }, E_FAIL},
    {"vmCOM exception: its hr", [] { return HresultOf([] { ThrowHresult(E_NOTIMPL); }); },
     E_NOTIMPL},
    {"allocation failure", [] { return HresultOf([] { throw std::bad_alloc(); }); }, E_OUTOFMEMORY},
    {"std exception", [] { return HresultOf([] { throw std::length_error("x"); }); }, E_FAIL},
    {"foreign throw", [] { return HresultOf([] { throw 42; }); }, E_UNEXPECTED},
    {"body without result", [] { return HresultOf([] {}); }, S_OK},
    {"body's own result", [] { return HresultOf([] { return S_FALSE; }); }, S_FALSE},
};

TEST_F(BoundaryTest, HresultOfSortsAsTheBoundaryAndPublishesNothing) {
  for (const ResultCase& c : kResults) {
    SCOPED_TRACE(c.behaviour);
    EXPECT_EQ(c.run(), c.hr);
    EXPECT_FALSE(TakeThreadError().present);
  }
}

}  // namespace
}  // namespace test
