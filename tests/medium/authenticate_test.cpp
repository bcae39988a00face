// Authenticate: the identifier with its query part and user name, exclusive
// opening, layout detection and what the medium holds after each outcome.
#include <gtest/gtest.h>

#include <string>

#include "key_file_fixtures.h"
#include "keyfile/key_file.h"
#include "medium/media_identifier.h"
#include "medium_host.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;
using namespace vmzim::keyfile;
using namespace vmzim::medium;
using namespace vmzim::com;

namespace {

// An HRESULT of the form 0x8007xxxx carries a Win32 error code in its low 16 bits: 2 is file not
// found, 0x20 = 32 a sharing violation, 0x1E = 30 a read fault. The casts are needed because these
// values exceed the range of a signed 32-bit HRESULT.
constexpr HRESULT kNotAuthenticated = static_cast<HRESULT>(0x8000FFFF);
constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002);
constexpr HRESULT kSharingViolation = static_cast<HRESULT>(0x80070020);
constexpr HRESULT kReadFault = static_cast<HRESULT>(0x8007001E);

// The user name a failed Authenticate still derives from the identifier;
// none of these files exists.
struct UserNameCase {
  std::u16string_view identifier;
  // nullptr expects no text at all, which is not the same as expecting an empty text.
  const char16_t* userName;  // nullptr: none
};

// The file name is what follows the last separator, and a colon counts as one. Its last extension
// goes, then the prefix HBCI in either case: "keys:HBCIab.x.rdh" becomes "HBCIab.x" and then
// "ab.x". A UserName pair in the query wins over the file name. "UserNameX=a" ends the search
// without giving a name, so "HBCI1" supplies "1" although a proper pair follows.
const UserNameCase kUserNames[] = {
    {u"A:\\HBCI4711.rdh", u"4711"},
    {u"A:\\hbci4711.rdh?ContactIndex=2", u"4711"},  // the query goes with the extension
    {u"C:\\Keys\\Dialog.dat", u"dialog"},
    {u"X:\\dialog", u"dialog"},
    {u"C:\\Keys\\keys.rdh", nullptr},
    {u"X:\\HBCI.rdh", nullptr},  // empty user name
    {u"X:\\file.rdh?UserName=&ContactIndex=3", nullptr},
    {u"X:\\file.rdh?UserName=bob&ContactIndex=3", u"bob"},
    {u"X:\\HBCI1.rdh?a=1&UserName=bob", u"bob"},
    {u"X:\\HBCI1.rdh?UserNameX=a&UserName=bob", u"1"},  // the first pair named so decides
    {u"X:\\HBCI1.rdh?username=bob", u"1"},              // query names count case
    {u"X:\\HBCI1.rdh?UserName", u"1"},
    {u"keys/HBCI42", u"42"},
    {u"keys:HBCIab.x.rdh", u"ab.x"},
    {u"keys/HBCI5/", u"5/"},  // a separator at the end does not count
};

TEST(Authenticate, DerivesTheUserNameFromTheIdentifier) {
  MemoryKeyFiles files;
  for (const UserNameCase& c : kUserNames) {
    // A new medium for each row, so a name derived for an earlier row cannot stand in for a
    // missing one.
    MediumHost host(files.Env());
    EXPECT_NE(host.Call(&SecurityMedium::Authenticate, c.identifier, u""), S_OK);
    const Answer userName = host.Call(&SecurityMedium::GetParameter, u"UserName");
    // Copying character by character is enough here because the identifiers are ASCII; the narrow
    // text only labels failures.
    const std::string what(c.identifier.begin(), c.identifier.end());
    if (c.userName == nullptr) {
      EXPECT_FALSE(userName.text.has_value()) << what;
    } else {
      EXPECT_EQ(userName.text, std::u16string(c.userName)) << what;
    }
    // The identifier is kept whole, query included, although opening the file failed.
    EXPECT_EQ(host.Text(u"SecurityMediaID"), c.identifier) << what;
  }
}

struct ContactIndexCase {
  std::string_view identifier;
  std::int32_t contactIndex;
};

// The value is read as a leading number: blanks are skipped, a sign is accepted, and reading stops
// at the first character that is no digit, so "12abc" gives 12 and "abc" gives 0. Of two
// ContactIndex pairs the first counts. "ContactIndexX=5" ends the search just as UserNameX does,
// which gives 0 and not the 4 that follows.
const ContactIndexCase kContactIndexes[] = {
    {"k.rdh?ContactIndex=2", 2},
    {"k.rdh?ContactIndex= \t7", 7},
    {"k.rdh?ContactIndex=+3", 3},
    {"k.rdh?ContactIndex=-2", -2},
    {"k.rdh?ContactIndex=12abc", 12},
    {"k.rdh?ContactIndex=abc", 0},
    {"k.rdh?ContactIndex=", 0},
    {"k.rdh?ContactIndex", 0},
    {"k.rdh", 0},
    {"k.rdh?", 0},
    {"k.rdh?&ContactIndex=4", 4},
    {"k.rdh?UserName=x&ContactIndex=5&ContactIndex=6", 5},
    {"k.rdh?ContactIndexX=5&ContactIndex=4", 0},
    {"k.rdh?a=1&", 0},
};

TEST(MediaIdentifier, ReadsTheContactIndexOfTheQuery) {
  for (const ContactIndexCase& c : kContactIndexes) {
    EXPECT_EQ(QueryContactIndex(c.identifier), c.contactIndex) << c.identifier;
  }
}

// Googletest makes a new fixture for each test, so no file carries over. Media are locals of the
// test bodies and are gone before files_ is.
class AuthenticateFile : public ::testing::Test {
 protected:
  MemoryKeyFiles files_;
};

TEST_F(AuthenticateFile, MissingFileReportsMessage14) {
  MediumHost host(files_.Env());
  EXPECT_EQ(host.AuthenticateFile("absent.rdh", u""), kFileNotFound);
  EXPECT_EQ(TakeThreadError().description, MessageDescription(MessageId::FileNotFound));
  // Without an open file the call is refused for that reason, even with a digest of only two hex
  // digits.
  EXPECT_EQ(host.Call(&SecurityMedium::SignMessageDigest, kUserSignatureKey, u"00").hr,
            kNotAuthenticated);
}

// Tests both sides of the limit: 260 characters still reach the opening of the file, 261 are
// refused before it.
TEST_F(AuthenticateFile, IdentifierLengthLimitIs260) {
  MediumHost host(files_.Env());
  std::u16string identifier = IdentifierOf("keys/HBCI77");
  identifier.append(u".rdh?x=");
  // Makes sure that the resize below pads and does not cut. The padding lands in the value of x,
  // so the file name stays HBCI77.
  ASSERT_LT(identifier.size(), 260u);
  identifier.resize(260, u'y');
  EXPECT_EQ(host.Call(&SecurityMedium::Authenticate, identifier, u""),
            kFileNotFound);  // passed the length test
  EXPECT_EQ(host.Text(u"UserName"), u"77");

  // 13 characters and 248 times 'z' make 261. The identifier is stored before its length is
  // tested, but the user name is derived after it, so "77" from the first call remains and "88"
  // never appears.
  std::u16string longer = u"HBCI88.rdh?x=";
  longer.resize(261, u'z');
  EXPECT_EQ(host.Call(&SecurityMedium::Authenticate, longer, u""), E_INVALIDARG);
  EXPECT_EQ(host.Text(u"SecurityMediaID"), longer);
  EXPECT_EQ(host.Text(u"UserName"), u"77");  // not reached
}

// What the first bytes of a file make of it.
struct LayoutCase {
  const char* what;
  std::vector<std::uint8_t> bytes;
  HRESULT hr;
  // Without a message the row expects success or another error, but in either case not the report
  // of an unsupported file.
  std::optional<MessageId> message;
};

// size is a minimum: shorter text is padded with fill, longer text is kept whole, and the default
// 0 adds nothing.
std::vector<std::uint8_t> Bytes(std::string_view text, std::size_t size = 0, char fill = '\0') {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  if (bytes.size() < size) bytes.resize(size, static_cast<std::uint8_t>(fill));
  return bytes;
}

// Works on its own copy and grows it with zeros if the text would reach past the end, so the copy
// below stays within bounds.
std::vector<std::uint8_t> WithBytesAt(std::vector<std::uint8_t> bytes, std::size_t offset,
                                      std::string_view text) {
  if (bytes.size() < offset + text.size()) bytes.resize(offset + text.size(), 0);
  std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  return bytes;
}

TEST_F(AuthenticateFile, DetectsTheLayoutFromTheFirstBytes) {
  using namespace std::string_view_literals;
  const auto unsupported = MessageId::UnsupportedFile;
  // Two rows carry two signatures to pin the order of the tests: INI and native both win over
  // PSID. In the standard headers the third byte is the header length, 0x1A = 26 or 0x1C = 28, and
  // 0x1B = 27 is refused. The sv suffix keeps the zero bytes in the patterns; a plain literal
  // would end at the first one.
  const LayoutCase cases[] = {
      {"empty file", {}, E_FAIL, unsupported},
      {"no signature", Bytes("just some text, nothing more", 100), E_FAIL, unsupported},
      {"[RDH without ]", Bytes("[RDH-\n"), E_FAIL, unsupported},
      {"INI header shorter than 8 bytes", Bytes("[RDH]"), S_OK, std::nullopt},
      {"INI before PSID", WithBytesAt(Bytes("[RDH]\n", 64, '\n'), 31, "@PSID~"), S_OK,
       std::nullopt},
      {"native magic cut short", Bytes("VMRDH21"), E_FAIL, unsupported},
      {"native before PSID: a native file cut short",
       WithBytesAt(Bytes("VMRDH210", 64), 31, "@PSID~"), kReadFault, std::nullopt},
      {"PSID signature on a damaged file", WithBytesAt(Bytes("", 64, 'x'), 31, "@PSID~"), E_FAIL,
       MessageId::DamagedFile},
      {"binary signature on a damaged file",
       WithBytesAt(Bytes("", 64), 3, "\xF2\x00\x02\x01\x02"sv), E_FAIL, MessageId::DamagedFile},
      {"binary signature one byte off", WithBytesAt(Bytes("", 64), 4, "\xF2\x00\x02\x01\x02"sv),
       E_FAIL, unsupported},
      {"standard RDH-2 header on a damaged file",
       WithBytesAt(Bytes("", 64), 0, "\x56\x4E\x1A\x00"sv), E_FAIL, MessageId::DamagedFile},
      {"standard RDH-10 header on a damaged file",
       WithBytesAt(Bytes("", 64), 0, "\x56\x4E\x1C\x00\x0A\x00"sv), E_FAIL, MessageId::DamagedFile},
      {"standard header of 27 bytes", WithBytesAt(Bytes("", 64), 0, "\x56\x4E\x1B\x00"sv), E_FAIL,
       unsupported},
      {"standard tag bytes swapped", WithBytesAt(Bytes("", 64), 0, "\x4E\x56\x1A\x00"sv), E_FAIL,
       unsupported},
  };
  for (const LayoutCase& c : cases) {
    // Each row reuses the name. The medium of the previous row was destroyed at the end of its
    // pass, so the file is not held when its bytes are replaced.
    files_.Put("layout.key", c.bytes);
    MediumHost host(files_.Env());
    EXPECT_EQ(host.AuthenticateFile("layout.key", u""), c.hr) << c.what;
    const ThreadError error = TakeThreadError();
    if (c.message) {
      EXPECT_EQ(error.description, MessageDescription(*c.message)) << c.what;
    } else {
      // Success and the read fault both mean that the layout was recognised.
      EXPECT_NE(error.description, MessageDescription(unsupported)) << c.what;
    }
  }
}

TEST_F(AuthenticateFile, NativeFileReadsBackItsIdentifierWithTheQuery) {
  files_.Put("keys.rdh", GeneratedNativeFile());
  MediumHost host(files_.Env());
  const std::u16string identifier = IdentifierOf("keys.rdh") + u"?ContactIndex=1&Other=x";
  EXPECT_EQ(host.Call(&SecurityMedium::Authenticate, identifier, kGeneratedPassphrase), S_OK);
  EXPECT_EQ(host.Text(u"SecurityMediaID"), identifier);
  // The query counts contacts from 1 and the parameter reads back from 0, so ContactIndex=1 shows
  // as "0".
  EXPECT_EQ(host.Text(u"ContactIndex"), u"0");
  EXPECT_EQ(host.Text(u"ContactCapacity"), u"1");
}

TEST_F(AuthenticateFile, WrongPassphraseClosesTheFileAgain) {
  const std::string file = "keys.rdh";
  files_.Put(file, GeneratedNativeFile());
  MediumHost host(files_.Env());
  // The refusal must leave the medium without a file, and the same medium must then be able to
  // open that file with the right passphrase.
  EXPECT_EQ(host.AuthenticateFile(file, u"geheim-768"), E_FAIL);
  EXPECT_EQ(TakeThreadError().description, MessageDescription(MessageId::WrongPassphrase));
  EXPECT_EQ(host.Call(&SecurityMedium::KeyAttribute, kUserCipherKey, kStatusAttribute).hr,
            kNotAuthenticated);
  EXPECT_EQ(host.AuthenticateFile(file, kGeneratedPassphrase), S_OK);
  EXPECT_EQ(host.Attribute(kUserCipherKey, kStatusAttribute), u"16");
}

// On disk: the medium holds the system's file shared with nobody, as a
// second medium and other programs see it, until the medium goes.
TEST(AuthenticateRealFile, SecondMediumCannotOpenAHeldFile) {
  // Declared before the media and so destroyed after them, when they have closed the file in it.
  ScratchDirectory scratch;
  const std::string file = scratch.File("keys.rdh");
  WriteFileBytes(file, GeneratedNativeFile());
  // Held by pointer so that it can be destroyed in the middle of the test, while the second medium
  // lives on.
  auto first = std::make_unique<MediumHost>(SystemEnvironment());
  ASSERT_EQ(first->AuthenticateFile(file, kGeneratedPassphrase), S_OK);

  MediumHost second(SystemEnvironment());
  // The passphrase is right, so only the first medium's hold on the file can cause the failure.
  EXPECT_EQ(second.AuthenticateFile(file, kGeneratedPassphrase), kSharingViolation);
  const ThreadError error = TakeThreadError();
  EXPECT_NE(error.description, MessageDescription(MessageId::FileNotFound));
  EXPECT_NE(error.description, MessageDescription(MessageId::UnsupportedFile));

  first.reset();  // destroying the medium closes its file
  EXPECT_EQ(second.AuthenticateFile(file, kGeneratedPassphrase), S_OK);
}

TEST_F(AuthenticateFile, FailedAuthenticateClosesThePreviousFile) {
  const std::string file = "keys.rdh";
  files_.Put(file, GeneratedNativeFile());
  MediumHost host(files_.Env());
  ASSERT_EQ(host.AuthenticateFile(file, kGeneratedPassphrase), S_OK);
  EXPECT_EQ(host.AuthenticateFile("absent.rdh", u""), kFileNotFound);
  // A full digest of 40 hex digits, so the missing file is the reason for the refusal and not the
  // argument.
  EXPECT_EQ(host.Call(&SecurityMedium::SignMessageDigest, kUserSignatureKey,
                      u"0123456789ABCDEF0123456789ABCDEF01234567")
                .hr,
            kNotAuthenticated);
  EXPECT_EQ(TakeThreadError().description, MessageDescription(MessageId::NotAuthenticated));

  // The first medium still exists here, so this opening succeeds only if the failed call released
  // the file.
  MediumHost other(files_.Env());
  EXPECT_EQ(other.AuthenticateFile(file, kGeneratedPassphrase), S_OK);
}

TEST_F(AuthenticateFile, AuthenticatingAgainWithTheSameFileWorks) {
  const std::string file = "keys.rdh";
  files_.Put(file, GeneratedNativeFile());
  MediumHost host(files_.Env());
  ASSERT_EQ(host.AuthenticateFile(file, kGeneratedPassphrase), S_OK);
  // The file is opened exclusively, so the medium has to close its own hold before it opens the
  // file again.
  EXPECT_EQ(host.AuthenticateFile(file, kGeneratedPassphrase), S_OK);
  EXPECT_EQ(host.Attribute(kUserSignatureKey, kStatusAttribute), u"16");
}

TEST_F(AuthenticateFile, IniFileIsNotHeldAfterAuthenticate) {
  const std::string file = "keys.ini";
  files_.Put(file, KnownKeyIniText());
  MediumHost first(files_.Env());
  // Both media are alive at once; a held file would make the second one fail with a sharing
  // violation. An INI file also opens with any passphrase, here an empty one and "any".
  MediumHost second(files_.Env());
  EXPECT_EQ(first.AuthenticateFile(file, u""), S_OK);
  EXPECT_EQ(second.AuthenticateFile(file, u"any"), S_OK);
  ExpectContact(second, kIniContact);
}

}  // namespace
