// Parameters of an authenticated medium: contact values written through to
// the file, the medium's own values, the choice of contact, and the native
// copy that writing "SecurityMediaID" makes.
#include <gtest/gtest.h>

#include "key_file_fixtures.h"
#include "keyfile/key_file.h"
#include "medium_host.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;
using namespace vmzim::keyfile;
using namespace vmzim::medium;
using namespace vmzim::com;

namespace {

class NativeParameters : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.Put(file_, GeneratedNativeFile());
    ASSERT_EQ(host_.AuthenticateFile(file_, kGeneratedPassphrase), S_OK);
  }
  // A new Authenticate of the same file, which reads it again.
  void Reopen() { ASSERT_EQ(host_.AuthenticateFile(file_, kGeneratedPassphrase), S_OK); }

  MemoryKeyFiles files_;
  const std::string file_ = "keys/params.rdh";
  MediumHost host_{files_.Env()};
};

struct FieldCase {
  std::u16string_view name;
  std::u16string_view written;
  const char16_t* read;  // after reading the file again; nullptr: null
};

const FieldCase kFieldWrites[] = {
    {u"CountryCode", u"280", u"280"},
    {u"BankCode", u"1234567890123456789012345678901", u"123456789012345678901234567890"},
    {u"UserID", u"user id  ", u"user id"},  // trailing spaces are not kept
    {u"CustomerID", u"\u00e4\u00f6\u00fc", u"\u00e4\u00f6\u00fc"},
    {u"BankUserID", u"", nullptr},
    {u"CommunicationsService", u"2", u"2"},
    {u"CommunicationsAddress", u"hbci.example.org", u"hbci.example.org"},
    {u"CommunicationsAddressSuffix", u"3000", u"3000"},
};

TEST_F(NativeParameters, ContactValuesGoToTheFileAtOnce) {
  for (const FieldCase& c : kFieldWrites) {
    ASSERT_EQ(host_.Call(&SecurityMedium::PutParameter, c.name, c.written), S_OK);
    EXPECT_EQ(host_.Text(c.name), c.written);  // memory holds the value as written
  }
  Reopen();
  for (const FieldCase& c : kFieldWrites) {
    const Answer answer = host_.Call(&SecurityMedium::GetParameter, c.name);
    EXPECT_EQ(answer.hr, S_OK);
    EXPECT_EQ(answer.text, c.read == nullptr ? HostText() : HostText(c.read))
        << std::string(c.name.begin(), c.name.end());
  }
}

// A value written as the empty string reads back as null at once, as it
// does from the file after the next Authenticate.
TEST_F(NativeParameters, EmptyValuesReadAsNull) {
  for (const FieldCase& c : kFieldWrites) {
    ASSERT_EQ(host_.Call(&SecurityMedium::PutParameter, c.name, u""), S_OK);
    EXPECT_EQ(host_.Call(&SecurityMedium::GetParameter, c.name).text, HostText())
        << std::string(c.name.begin(), c.name.end());
  }
  for (const std::u16string_view name :
       {std::u16string_view(u"SignatureMode"), std::u16string_view(u"UserName")}) {
    ASSERT_EQ(host_.Call(&SecurityMedium::PutParameter, name, u""), S_OK);
    const Answer answer = host_.Call(&SecurityMedium::GetParameter, name);
    EXPECT_EQ(answer.hr, S_OK);
    EXPECT_EQ(answer.text, HostText()) << std::string(name.begin(), name.end());
  }
}

struct StatusCase {
  const char16_t* written;
  std::u16string_view inMemory;
  std::u16string_view inFile;  // the status byte keeps the low 8 bits
};

const StatusCase kStatusWrites[] = {
    {u"12abc", u"12", u"12"}, {u"-5", u"0", u"2"},  // no sign: no digits, 0; with both user keys
    {u"", u"0", u"2"},                              // Active, loading raises a status of 0 to 2
    {nullptr, u"0", u"2"},    {u"300", u"300", u"44"}, {u"007", u"7", u"7"},
};

TEST_F(NativeParameters, StatusTakesTheLeadingDigits) {
  for (const StatusCase& c : kStatusWrites) {
    ASSERT_EQ(host_.Call(&SecurityMedium::PutParameter, u"Status", c.written), S_OK);
    EXPECT_EQ(host_.Text(u"Status"), c.inMemory);
    Reopen();
    EXPECT_EQ(host_.Text(u"Status"), c.inFile);
  }
}

TEST_F(NativeParameters, OneContactToChooseFrom) {
  EXPECT_EQ(host_.Text(u"ContactIndex"), u"0");
  EXPECT_EQ(host_.Text(u"ContactCapacity"), u"1");
  EXPECT_EQ(host_.Call(&SecurityMedium::PutParameter, u"ContactIndex", u"1"), S_OK);
  for (const char16_t* outside : {u"0", u"2", u"-1", u"abc"}) {
    EXPECT_EQ(host_.Call(&SecurityMedium::PutParameter, u"ContactIndex", outside), E_INVALIDARG);
  }
  EXPECT_EQ(host_.Text(u"ContactIndex"), u"0");
  EXPECT_EQ(host_.Call(&SecurityMedium::PutParameter, u"ContactCapacity", u"5"),
            S_OK);  // not writable: ignored
  EXPECT_EQ(host_.Text(u"ContactCapacity"), u"1");
}

TEST_F(NativeParameters, WrittenUserNameLastsUntilTheNextAuthenticate) {
  ASSERT_EQ(host_.Call(&SecurityMedium::PutParameter, u"UserName", u"Meier"), S_OK);
  EXPECT_EQ(host_.Text(u"UserName"), u"Meier");
  ASSERT_EQ(host_.Call(&SecurityMedium::Authenticate, IdentifierOf(file_) + u"?UserName=Schulze",
                       kGeneratedPassphrase),
            S_OK);
  EXPECT_EQ(host_.Text(u"UserName"), u"Schulze");
}

TEST(SaveAsNative, CopyOfAnIniFileOpensWithTheEmptyPassphrase) {
  MemoryKeyFiles files;
  files.Put("keys/known.ini", KnownKeyIniText());
  MediumHost host(files.Env());
  ASSERT_EQ(host.AuthenticateFile("keys/known.ini", u""), S_OK);
  const std::vector<std::u16string> source = MediumContents(host);
  const std::u16string identifier = IdentifierOf("keys/Copy.RDH");
  ASSERT_EQ(host.Call(&SecurityMedium::PutParameter, u"SecurityMediaID", identifier), S_OK);
  EXPECT_EQ(host.Text(u"SecurityMediaID"), identifier);  // as given, not lowered
  EXPECT_EQ(MediumContents(host), source);
  host.Restart();

  MediumHost copy(files.Env());
  EXPECT_EQ(copy.Call(&SecurityMedium::Authenticate, identifier, u"x"), E_FAIL);
  EXPECT_EQ(TakeThreadError().description, MessageDescription(MessageId::WrongPassphrase));
  ASSERT_EQ(copy.Call(&SecurityMedium::Authenticate, identifier, u""), S_OK);
  EXPECT_EQ(MediumContents(copy), source);
  const Answer sessionKey =
      copy.Call(&SecurityMedium::DecryptSessionKey, kUserCipherKey, known_key::kCryptogram);
  EXPECT_EQ(sessionKey.text, std::u16string(known_key::kSessionKey));
}

TEST_F(NativeParameters, CopyKeepsThePassphraseThatOpensTheFileNow) {
  const std::vector<std::u16string> source = MediumContents(host_);
  const std::string first = "keys/first.rdh";
  SaveAsNative(host_, first);
  MediumHost other(files_.Env());  // the old file was closed
  EXPECT_EQ(other.AuthenticateFile(file_, kGeneratedPassphrase), S_OK);

  ASSERT_EQ(host_.Call(&SecurityMedium::ChangePassphrase, u"Zweites-Geheimnis"), S_OK);
  const std::string second = "keys/second.rdh";
  SaveAsNative(host_, second);  // a copy of the copy
  EXPECT_EQ(host_.Attribute(kUserCipherKey, kStatusAttribute), u"16");
  host_.Restart();

  MediumHost check(files_.Env());
  ASSERT_EQ(check.AuthenticateFile(first, u"Zweites-Geheimnis"), S_OK);
  EXPECT_EQ(MediumContents(check), source);
  ASSERT_EQ(check.AuthenticateFile(second, u"Zweites-Geheimnis"), S_OK);
  EXPECT_EQ(MediumContents(check), source);
  EXPECT_EQ(check.AuthenticateFile(second, kGeneratedPassphrase), E_FAIL);
}

struct ExtensionCase {
  std::string_view fileName;
  HRESULT hr;
};

const ExtensionCase kExtensions[] = {
    {"copy.rdh", S_OK},          {"copy2.RDH", S_OK},         {"copy3.rd", S_OK},
    {"copy4.rdx", S_OK},         {"Copy5.Rd7", S_OK},         {"copy.dat", E_NOTIMPL},
    {"copy.txt", E_NOTIMPL},     {"copy", E_NOTIMPL},         {"copy.r", E_NOTIMPL},
    {"dir.rdh/copy", E_NOTIMPL}, {"copy.rdh.bak", E_NOTIMPL},
};

TEST_F(NativeParameters, CopyNeedsAnExtensionBeginningWithRd) {
  for (const ExtensionCase& c : kExtensions) {
    const std::string target = "keys/" + std::string(c.fileName);
    const std::u16string before = host_.Text(u"SecurityMediaID");
    EXPECT_EQ(host_.Call(&SecurityMedium::PutParameter, u"SecurityMediaID", IdentifierOf(target)),
              c.hr)
        << c.fileName;
    EXPECT_EQ(files_.Exists(target), c.hr == S_OK) << c.fileName;
    EXPECT_EQ(host_.Text(u"SecurityMediaID"), c.hr == S_OK ? IdentifierOf(target) : before)
        << c.fileName;
  }
}

TEST_F(NativeParameters, CopyOntoAnExistingFileFails) {
  const std::string existing = "keys/existing.rdh";
  files_.Put(existing, "not to be touched");
  const std::vector<std::uint8_t> untouched = files_.Bytes(existing);
  EXPECT_EQ(host_.Call(&SecurityMedium::PutParameter, u"SecurityMediaID", IdentifierOf(existing)),
            E_FAIL);
  EXPECT_EQ(files_.Bytes(existing), untouched);
  EXPECT_EQ(host_.Text(u"SecurityMediaID"), IdentifierOf(file_));
  EXPECT_EQ(host_.Attribute(kUserCipherKey, kStatusAttribute), u"16");  // still on the old file
  MediumHost other(files_.Env());
  EXPECT_NE(other.AuthenticateFile(file_, kGeneratedPassphrase), S_OK);  // and holding it
}

// Identifiers that the copy's own identifier would not open again: a path
// longer than a Windows path (it was cut, and the file made under the cut
// name), and a "?", after which Authenticate reads a query.
TEST_F(NativeParameters, CopyUnderANameTheIdentifierWouldNotOpenIsRefused) {
  // A path of 260 characters whose first 259 end in ".rdh".
  std::string folder = "keys";
  while (folder.size() < 260 - 30) folder += "/" + std::string(20, 'd');
  const std::size_t nameLength = 260 - folder.size() - 1;
  const std::string tooLong = folder + "/" + std::string(nameLength - 5, 'k') + ".rdhh";
  ASSERT_EQ(IdentifierOf(tooLong).size(), 260u);
  const struct {
    const char* what;
    std::u16string identifier;
  } kCases[] = {
      {"a path of 260 characters", IdentifierOf(tooLong)},
      {"a question mark in the name", IdentifierOf("keys/k?x.rdh")},
      {"a query after the path", IdentifierOf("keys/q.rdh") + u"?UserName=x"},
  };
  const std::vector<std::string> before = files_.Paths();
  for (const auto& c : kCases) {
    EXPECT_EQ(host_.Call(&SecurityMedium::PutParameter, u"SecurityMediaID", c.identifier),
              E_INVALIDARG)
        << c.what;
    EXPECT_EQ(files_.Paths(), before) << c.what << ": nothing made, under no name";
    EXPECT_EQ(host_.Text(u"SecurityMediaID"), IdentifierOf(file_)) << c.what;
  }
}

// On disk: the presence check that finds the system's open key file gone.
// Where an open file cannot be removed (Windows), the test has nothing to
// do.
TEST(NativeParametersOnDisk, FailedCopyLeavesNoPartialFile) {
  ScratchDirectory scratch;
  const std::string file = scratch.File("params.rdh");
  WriteFileBytes(file, GeneratedNativeFile());
  MediumHost host(SystemEnvironment());
  ASSERT_EQ(host.AuthenticateFile(file, kGeneratedPassphrase), S_OK);
  std::error_code error;
  if (!std::filesystem::remove(file, error)) {
    GTEST_SKIP() << "the open key file cannot be removed on this system";
  }
  const std::string target = scratch.File("partial.rdh");
  EXPECT_EQ(host.Call(&SecurityMedium::PutParameter, u"SecurityMediaID", IdentifierOf(target)),
            static_cast<HRESULT>(0x80070015));
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(host.Text(u"SecurityMediaID"), IdentifierOf(file));
  // The keys are still in memory.
  EXPECT_EQ(host.Attribute(kUserCipherKey, kStatusAttribute), u"16");
}

}  // namespace
