// The error model: what each exception class describes and what Report
// publishes (the method boundary itself is tested with the COM binding).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "com_runtime/prog_id.h"
#include "com_runtime/system_text.h"
#include "support/class_registration.h"
#include "support/com_test_util.h"
#include "support/errors.h"
#include "support/messages.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;

namespace {

// SetUp registers this for the component's class, and ExpectComponentSource requires the lookup to
// give exactly this text.
constexpr char16_t kProgId[] = u"Velmont.ZIMSecurityRDH.1";
// A customer-defined failure code: no system has a text for it.
constexpr HRESULT kTextlessFailure = static_cast<HRESULT>(0xE0041234u);
// An arbitrary interface id for the errors published as if by another component; the tests do not
// compare it.
constexpr GUID kForeignInterface = {
    0x1A2B3C4D, 0x5E6F, 0x4071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};
// Must never be registered by a test, because ReportOfAClassWithoutProgIdHasNoSource relies on its
// lookup failing.
constexpr CLSID kUnregisteredClass = {
    0x0BADC0DE, 0x1234, 0x4321, {0x99, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22}};
// Differs from kUnregisteredClass in the first field only (0x0BADC0DF against 0x0BADC0DE), so
// registering one leaves the other unknown.
constexpr CLSID kTestClass = {
    0x0BADC0DF, 0x1234, 0x4321, {0x99, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22}};

// Marks a row whose description is the system's text for the row's hr.
constexpr char16_t kSystemText[] = u"<system text>";

// The system's text for hr as a description shows it, without the line end.
std::u16string SystemText(HRESULT hr) {
  return test::WithoutLineEnd(test::AnsiText(com_runtime::SystemMessageText(hr)));
}

// The marker is recognised by its address, not its characters, so a table row must name
// kSystemText itself; a literal with the same text would be compared as it stands. The description
// must not be null, which the caller handles first.
std::u16string Expected(const char16_t* description, HRESULT hr) {
  return description == kSystemText ? SystemText(hr) : std::u16string(description);
}

// Starts and ends each test with no error information on the thread. That state outlives a test,
// and ThrowIfFailed picks up whatever it finds there, so a leftover object would change what a
// later test sees.
class ErrorModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // What the module does when it loads on POSIX; Windows reads the
    // registry, where the component may or may not be registered.
    com_runtime::RegisterClassProgId(CLSID_ZIMSecurityRDH, kProgId);
    ClearThreadErrorInfo();
  }
  void TearDown() override { ClearThreadErrorInfo(); }

  // The source that Report gives the component's errors here.
  static void ExpectComponentSource(const test::PublishedError& info) {
    std::u16string registered;
    // Uses the same lookup as the assertion on Report, so the check fits both a machine where the
    // component is registered and one where it is not.
    if (com_runtime::ProgIdFromClassId(CLSID_ZIMSecurityRDH, registered)) {
      EXPECT_EQ(info.source, registered);
      EXPECT_EQ(registered, kProgId);
    } else {
      EXPECT_FALSE(info.hasSource);
    }
  }
};

// Copies the units out while the WideString still owns them. Tests that must tell a null
// description from an empty one ask IsNull on the WideString instead.
std::u16string DescriptionOf(const vmCOM::Exception& e) {
  WideString d = e.Description();
  return std::u16string(d.View());
}

// Exact message texts, with the umlauts and the sharp s that the table holds
// in Windows-1252 and that must arrive as the same UTF-16 characters.
struct MessageCase {
  MessageId id;
  const char16_t* text;
};
// The expected texts are written out here rather than read from the component's table, so a
// changed or wrongly converted character shows up as a difference.
const MessageCase kMessages[] = {
    {MessageId::NotAuthenticated, u"Das Sicherheitsmedium wurde noch nicht authentifiziert."},
    {MessageId::ClassDescription, u"Velmont VMZIM ZIMSecurityRDH Class"},
    {MessageId::NoBankCipherKey, u"Öffentlicher Chiffrierschlüssel der Bank liegt nicht vor."},
    {MessageId::NoUserCipherKey,
     u"Auf dem Sicherheitsmedium liegt kein aktiver Chiffrierschlüssel des Benutzers vor."},
    {MessageId::NoUserSignatureKey,
     u"Auf dem Sicherheitsmedium liegt kein aktiver Signierschlüssel des Benutzers vor."},
    {MessageId::NoBankSignatureKey, u"Öffentlicher Signaturschlüssel der Bank liegt nicht vor."},
    {MessageId::UnsupportedFile,
     u"Die angegebene Datei ist keine unterstützte Sicherheitsdatei. Stellen Sie sicher, dass Sie "
     u"die richtige Datei gewählt haben. Bitte beachten Sie, dass nicht alle HBCI "
     u"Sicherheitsdateien anderer Hersteller unterstützt werden."},
    {MessageId::WrongPassphrase,
     u"Ein Zugriff auf die Sicherheitsdatei ist mit der eingegebenen Passphrase nicht möglich. "
     u"Stellen Sie sicher, dass Sie die Passphrase korrekt eingegeben haben. Achten Sie "
     u"insbesondere auf die korrekte Groß-/Kleinschreibung und die Feststelltaste auf Ihrer "
     u"Tastatur."},
    {MessageId::ReadOnlyFormat,
     u"Die gewählte Sicherheitsdatei ist keine Velmont RDH Datei und kann deshalb nicht verändert "
     u"werden."},
    {MessageId::DamagedFile, u"Die Sicherheitsdatei ist kaputt!"},
    {MessageId::MissingUserName, u"Der für die Sicherheitsdatei erforderliche Benutzername fehlt."},
    {MessageId::FileNotFound,
     u"Die Sicherheitsdatei wurde nicht gefunden. Vergewissern Sie sich, ob Sie die korrekte "
     u"Schlüsseldiskette eingelegt haben. Falls Ihre Sicherheitsdatei verschoben wurde, können Sie "
     u"im Tessavor Administrator unter [Details...] die Pfadangabe ändern."},
};

TEST_F(ErrorModelTest, MessageTextsArriveAsTheirExactGermanText) {
  for (const MessageCase& c : kMessages) {
    SCOPED_TRACE(static_cast<int>(c.id));
    // The text is already in the message member once the exception is constructed; Description
    // must then return the same characters, even though E_FAIL has a system text of its own.
    vmCOM::Error e(E_FAIL, c.id);
    EXPECT_EQ(std::u16string(e.message.View()), c.text);
    EXPECT_EQ(DescriptionOf(e), c.text);
  }
}

TEST_F(ErrorModelTest, IdsWithoutTextFallBackToTheSystemText) {
  // 7 and 8 lie between the used ids; 0 and 15 outside the table.
  const int kMissing[] = {0, 7, 8, 15};
  for (int id : kMissing) {
    SCOPED_TRACE(id);
    // The lookup answers null for an unknown id, which leaves the message null rather than empty.
    // That is what makes Description turn to the system text for hr.
    EXPECT_EQ(MessageText(id), nullptr);
    vmCOM::Error e(E_INVALIDARG, id);
    EXPECT_TRUE(e.message.IsNull());
    EXPECT_EQ(test::WithoutLineEnd(DescriptionOf(e)), SystemText(E_INVALIDARG));
    // Without this check the comparison above would also pass if both sides were empty.
    EXPECT_FALSE(SystemText(E_INVALIDARG).empty());
  }
}

// What each class describes.
struct DescriptionCase {
  // One way of raising an error and the description it must give. The lambdas in the table capture
  // nothing, so they convert to the plain function pointer raise.
  const char* behaviour;
  void (*raise)();
  HRESULT hr;
  const char16_t* description;  // null: none; kSystemText: the system's text for hr
};
const DescriptionCase kDescriptions[] = {
    {"plain exception: system text", [] { ThrowHresult(E_INVALIDARG); }, E_INVALIDARG, kSystemText},
    {"Win32 code: system text", [] { ThrowWin32(win32::kFileNotFound); },
     static_cast<HRESULT>(0x80070002u), kSystemText},
    {"no system text: no description", [] { ThrowHresult(kTextlessFailure); }, kTextlessFailure,
     nullptr},
    {"message id", [] { ThrowDamagedFile(); }, E_FAIL, u"Die Sicherheitsdatei ist kaputt!"},
    {"diagnostic text", [] { ThrowDiagnostic(E_INVALIDARG, diagnostic::kSessionKeyLength); },
     E_INVALIDARG, u"EncryptSessionKey: The length of the HexSessionKey is wrong!"},
    {"null narrow text: system text",
     [] { throw vmCOM::Error(E_FAIL, static_cast<const char*>(nullptr)); }, E_FAIL, kSystemText},
    {"empty narrow text: empty description", [] { throw vmCOM::Error(E_FAIL, ""); }, E_FAIL, u""},
    {"foreign info without description",
     [] {
       // A foreign object without a description is still used as it is: the result is no
       // description, not the system's text for E_FAIL.
       test::PublishForeignError(nullptr, u"Other.Component.1", kForeignInterface);
       ThrowIfFailed(E_FAIL);
     },
     E_FAIL, nullptr},
    {"no foreign info: system text", [] { ThrowIfFailed(E_INVALIDARG); }, E_INVALIDARG,
     kSystemText},
};

TEST_F(ErrorModelTest, DescriptionByClassAndContent) {
  // SetUp runs once for the whole table, not per row. The last row expects no foreign information,
  // so it depends on the row before it having taken its published object off the thread.
  for (const DescriptionCase& c : kDescriptions) {
    SCOPED_TRACE(c.behaviour);
    try {
      c.raise();
      ADD_FAILURE() << "nothing thrown";
    } catch (const vmCOM::Exception& e) {
      // The Win32 row shows the mapping: file-not-found, code 2, becomes 0x80070002, the Win32
      // facility with the code in the low 16 bits.
      EXPECT_EQ(e.hr, c.hr);
      WideString d = e.Description();
      // Null and empty are different results. The row with empty narrow text needs a description
      // that exists and has no characters, while a null entry needs none at all.
      if (c.description == nullptr) {
        EXPECT_TRUE(d.IsNull());
      } else {
        EXPECT_FALSE(d.IsNull());
        // Only the actual text is stripped here, since SystemText has already removed the line end
        // on the expected side.
        EXPECT_EQ(test::WithoutLineEnd(d.View()), Expected(c.description, c.hr));
      }
    }
  }
}

TEST_F(ErrorModelTest, ReportNamesTheRegisteredProgIdAsSource) {
  // Must stay alive until Report has run, because Report finds the source by looking up the class
  // id.
  test::ScopedClassRegistration registration(kTestClass, u"Velmont.SupportTest.1");
  EXPECT_EQ(vmCOM::Error(E_FAIL, MessageId::WrongPassphrase).Report(kTestClass), E_FAIL);
  const test::PublishedError info = test::TakeThreadError();
  ASSERT_TRUE(info.present);
  EXPECT_EQ(info.source, u"Velmont.SupportTest.1");
  // The component's own errors name no interface.
  EXPECT_TRUE(info.guid == GUID_NULL);
}

TEST_F(ErrorModelTest, ReportOfAClassWithoutProgIdHasNoSource) {
  // A failed ProgID lookup costs only the source: the error is still published, with its
  // description, and Report still returns hr.
  EXPECT_EQ(vmCOM::Exception(E_INVALIDARG).Report(kUnregisteredClass), E_INVALIDARG);
  const test::PublishedError info = test::TakeThreadError();
  ASSERT_TRUE(info.present);
  EXPECT_FALSE(info.hasSource);
  EXPECT_EQ(test::WithoutLineEnd(info.description), SystemText(E_INVALIDARG));
}

TEST_F(ErrorModelTest, ReportWithoutAnyTextHasNoDescription) {
  // Neither a message nor a system text exists for this code, yet an object is published and the
  // source is filled in.
  EXPECT_EQ(vmCOM::Exception(kTextlessFailure).Report(CLSID_ZIMSecurityRDH), kTextlessFailure);
  const test::PublishedError info = test::TakeThreadError();
  ASSERT_TRUE(info.present);
  EXPECT_FALSE(info.hasDescription);
  ExpectComponentSource(info);
}

TEST_F(ErrorModelTest, ThrowIfFailedTakesTheThreadsInformation) {
  EXPECT_NO_THROW(ThrowIfFailed(S_OK));
  // S_FALSE is not zero but is a success code; only negative values count as failures.
  EXPECT_NO_THROW(ThrowIfFailed(S_FALSE));

  test::PublishForeignError(u"fremd", u"Other.Component.1", kForeignInterface);
  try {
    ThrowIfFailed(E_FAIL);
    ADD_FAILURE() << "nothing thrown";
  } catch (const vmCOM::ErrorInfo& e) {
    EXPECT_NE(e.errorInfo, nullptr);
    // The exception now owns the information, so a second reader of the thread finds nothing.
    EXPECT_FALSE(test::TakeThreadError().present) << "taken from the thread";
    // A copy shares the object; reporting the copy leaves the original intact.
    vmCOM::ErrorInfo copy(e);
    EXPECT_EQ(copy.errorInfo, e.errorInfo);
    EXPECT_EQ(copy.Report(CLSID_ZIMSecurityRDH), E_FAIL);
    // Report gives up the copy's reference when it publishes the object. The original holds its
    // own, which is why its description can still be read below.
    EXPECT_EQ(copy.errorInfo, nullptr);
    EXPECT_EQ(std::u16string(e.Description().View()), u"fremd");
    // This is the object that the copy's Report put back on the thread.
    EXPECT_EQ(test::TakeThreadError().description, u"fremd");
  }
}

TEST_F(ErrorModelTest, ReportingTwiceFallsBackToOwnInformation) {
  test::PublishForeignError(u"fremd", u"Other.Component.1", kForeignInterface);
  // The constructor takes the thread's information by itself, without going through ThrowIfFailed.
  vmCOM::ErrorInfo e(E_INVALIDARG);
  EXPECT_EQ(e.Report(CLSID_ZIMSecurityRDH), E_INVALIDARG);
  // The first report passes the foreign object on unchanged, so the source is the other
  // component's and not the class given to Report.
  EXPECT_EQ(test::TakeThreadError().source, u"Other.Component.1");
  // The foreign object was handed on; a second report describes hr itself.
  EXPECT_EQ(e.Report(CLSID_ZIMSecurityRDH), E_INVALIDARG);
  const test::PublishedError info = test::TakeThreadError();
  ExpectComponentSource(info);
  // With the foreign object gone, the description comes from hr and no longer says "fremd".
  EXPECT_EQ(test::WithoutLineEnd(info.description), SystemText(E_INVALIDARG));
}

}  // namespace
