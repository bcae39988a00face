// Key files of the read-only layouts: a PSID file with three contacts and a
// foreign binary file. Changes stay in memory; a native copy keeps them.
#include <gtest/gtest.h>

#include "fixtures/binary_fixture.h"
#include "fixtures/psid_fixture.h"
#include "fixtures/test_keys.h"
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

// The standard E_NOTIMPL, which the read-only layouts return together with the ReadOnlyFormat
// message.
constexpr HRESULT kNotImplemented = static_cast<HRESULT>(0x80004001);

// Gives the modulus of a fixture key as the hex text that the modulus attribute answers, so the
// two can be compared directly. testKey is an index into the fixture's keys.
std::u16string ModulusHex(std::size_t testKey) {
  const std::string hex = fixture::HexText(fixture::TestKey(testKey).Modulus());
  return Widen(hex);
}

// Contact i of the PSID file: its bank, its user and the test keys of its
// user signature and cipher keys.
struct PsidContact {
  std::string bankCode;
  std::string userId;
  // Both key members are indexes into the fixture's test keys, not key ids of the medium.
  std::size_t signatureKey;
  std::size_t cipherKey;
};

// Contact i uses test keys 2i and 2i + 1. No key occurs twice here, so a modulus tells which
// contact is current and whether signature and cipher key were mixed up.
const PsidContact kPsidContacts[] = {
    {"10020030", "kunde1", 0, 1},
    {"20030040", "kunde2", 2, 3},
    {"30040050", "kunde3", 4, 5},
};

// Writes a signature key 'S' and a cipher key 'V' for each contact. The bank key added last names
// bank 20030040, which ties it to the second contact; the other two get no bank key. It reuses
// test key 5, the third contact's cipher key.
std::vector<std::uint8_t> ThreeContactPsidFile() {
  fixture::PsidFileBuilder builder;
  for (const PsidContact& contact : kPsidContacts) {
    builder.keys.push_back(
        fixture::PsidUserKey('S', contact.signatureKey, contact.bankCode, contact.userId));
    builder.keys.push_back(
        fixture::PsidUserKey('V', contact.cipherKey, contact.bankCode, contact.userId));
  }
  builder.keys.push_back(fixture::PsidBankKey('V', 5, "20030040", "bank2"));
  return builder.Build();
}

class PsidMedium : public ::testing::Test {
 protected:
  void SetUp() override { files_.Put(file_, ThreeContactPsidFile()); }
  // The query is appended to "?UserName=Meier", so it must be empty or begin with '&'. The user
  // name has to be there because this layout cannot be opened without one.
  HRESULT Open(MediumHost& host, std::u16string_view query) {
    return host.Call(&SecurityMedium::Authenticate,
                     IdentifierOf(file_) + u"?UserName=Meier" + std::u16string(query),
                     u"Geheim-123");
  }
  // i counts from 0 and is not checked, so it must be below 3. The moduli are compared as well as
  // the texts, which shows that the keys changed along with the contact.
  void ExpectCurrentContact(MediumHost& host, std::size_t i) {
    EXPECT_EQ(host.Text(u"BankCode"), Widen(kPsidContacts[i].bankCode));
    EXPECT_EQ(host.Text(u"UserID"), Widen(kPsidContacts[i].userId));
    EXPECT_EQ(host.Attribute(kUserSignatureKey, kModulusAttribute),
              ModulusHex(kPsidContacts[i].signatureKey));
    EXPECT_EQ(host.Attribute(kUserCipherKey, kModulusAttribute),
              ModulusHex(kPsidContacts[i].cipherKey));
  }

  MemoryKeyFiles files_;
  const std::string file_ = "three.psd";
};

struct ContactChoiceCase {
  std::u16string_view query;
  std::size_t current;  // counting from 0
};

// The identifier counts from 1, so ContactIndex=2 makes contact 1 current. A value outside 1 to 3
// is no error: 0, -1 and 4 all leave the last contact, 2, as if no index had been given.
const ContactChoiceCase kContactChoices[] = {
    {u"", 2},  // the last contact
    {u"&ContactIndex=1", 0},
    {u"&ContactIndex=2", 1},
    {u"&ContactIndex=3", 2},
    {u"&ContactIndex=0", 2},
    {u"&ContactIndex=-1", 2},
    {u"&ContactIndex=4", 2},  // beyond the contacts: the last stays current
};

TEST_F(PsidMedium, ContactIndexOfTheIdentifierChoosesTheContact) {
  for (const ContactChoiceCase& c : kContactChoices) {
    MediumHost host(files_.Env());
    ASSERT_EQ(Open(host, c.query), S_OK) << std::string(c.query.begin(), c.query.end());
    EXPECT_EQ(host.Text(u"ContactCapacity"), u"3");
    EXPECT_EQ(host.Text(u"ContactIndex"), Widen(std::to_string(c.current)));
    ExpectCurrentContact(host, c.current);
  }
}

// Writing counts from 1 and reading from 0, so "1" reads back as "0"; a value read here must not
// be written back as it is.
TEST_F(PsidMedium, ContactIndexParameterSelectsFromOne) {
  MediumHost host(files_.Env());
  ASSERT_EQ(Open(host, u""), S_OK);
  ASSERT_EQ(host.Call(&SecurityMedium::PutParameter, u"ContactIndex", u"1"), S_OK);
  EXPECT_EQ(host.Text(u"ContactIndex"), u"0");
  ExpectCurrentContact(host, 0);
  // Unlike the identifier, the parameter refuses an index beyond the contacts, and the contact
  // chosen before stays current.
  EXPECT_EQ(host.Call(&SecurityMedium::PutParameter, u"ContactIndex", u"4"), E_INVALIDARG);
  EXPECT_EQ(host.Text(u"ContactIndex"), u"0");
  // The leading number counts here too, so "2x" selects the second contact.
  ASSERT_EQ(host.Call(&SecurityMedium::PutParameter, u"ContactIndex", u"2x"), S_OK);
  ExpectCurrentContact(host, 1);
  // The second contact got the bank's cipher key.
  EXPECT_EQ(host.Attribute(kBankCipherKey, kModulusAttribute), ModulusHex(5));
  EXPECT_EQ(host.Text(u"BankUserID"), u"bank2");
}

TEST_F(PsidMedium, MissingUserNameIsReported) {
  MediumHost host(files_.Env());
  // There is no query, and "three.psd" has neither the HBCI prefix nor the name dialog, so no user
  // name can be derived. The passphrase is the right one, which leaves the name as the cause.
  EXPECT_EQ(host.AuthenticateFile(file_, u"Geheim-123"), E_FAIL);
  EXPECT_EQ(TakeThreadError().description, MessageDescription(MessageId::MissingUserName));
}

// On a read-only layout texts change quietly in memory; the status, keys
// and passphrase are refused with message 11, and memory keeps what the
// file holds, so no operation uses a key that is nowhere on disk.
void ExpectChangesStayInMemory(MediumHost& host) {
  // The host must already have a read-only file open. The changed country code stays behind, and
  // callers use it to see that the next Authenticate reads the file anew.
  EXPECT_EQ(host.Call(&SecurityMedium::PutParameter, u"CountryCode", u"999"), S_OK);
  EXPECT_EQ(host.Text(u"CountryCode"), u"999");
  // Taken before the refused calls, to show afterwards that neither left a partial change.
  const std::u16string status = host.Text(u"Status");
  const std::u16string bankCipherKey = KeySummary(host, kBankCipherKey);
  EXPECT_EQ(host.Call(&SecurityMedium::PutParameter, u"Status", u"5"), kNotImplemented);
  EXPECT_EQ(TakeThreadError().description, MessageDescription(MessageId::ReadOnlyFormat));
  EXPECT_EQ(host.Text(u"Status"), status);
  EXPECT_EQ(host.Call(&SecurityMedium::ImportPublicKey, kBankCipherKey, 3, 4, u"ABCDEF", 0, u""),
            kNotImplemented);
  EXPECT_EQ(TakeThreadError().description, MessageDescription(MessageId::ReadOnlyFormat));
  EXPECT_EQ(KeySummary(host, kBankCipherKey), bankCipherKey);
  EXPECT_EQ(host.Call(&SecurityMedium::ChangePassphrase, u"new"), kNotImplemented);
  EXPECT_EQ(TakeThreadError().description, MessageDescription(MessageId::ReadOnlyFormat));
}

TEST_F(PsidMedium, ChangesStayInMemoryUntilTheNextAuthenticate) {
  MediumHost host(files_.Env());
  ASSERT_EQ(Open(host, u""), S_OK);
  ExpectChangesStayInMemory(host);
  // Authenticating again on the same medium discards the changes: the country code goes from 999
  // back to the file's 280.
  ASSERT_EQ(Open(host, u""), S_OK);
  EXPECT_EQ(host.Text(u"CountryCode"), u"280");
  // The third contact is current, and the file gives it no bank cipher key.
  EXPECT_EQ(host.Attribute(kBankCipherKey, kStatusAttribute), u"8");
  EXPECT_EQ(host.Text(u"Status"), u"0");
}

// The private keys came along: the copy decrypts and signs for its own
// moduli, imported as the bank's keys.
void ExpectPrivateKeysWork(MediumHost& host) {
  // The user's own moduli take the bank's places, so what the bank keys encrypt or verify must fit
  // the user's private keys. The file has to be a native one, since a read-only layout refuses the
  // import. The bank keys are overwritten, so callers compare the contents first.
  ASSERT_EQ(host.Call(&SecurityMedium::ImportPublicKey, kBankCipherKey, 1, 1,
                      host.Attribute(kUserCipherKey, kModulusAttribute), 0, u""),
            S_OK);
  ASSERT_EQ(host.Call(&SecurityMedium::ImportPublicKey, kBankSignatureKey, 1, 1,
                      host.Attribute(kUserSignatureKey, kModulusAttribute), 0, u""),
            S_OK);
  const Answer cryptogram =
      host.Call(&SecurityMedium::EncryptSessionKey, kBankCipherKey, known_key::kSessionKey);
  // Stops here on failure, because the next call dereferences the text of the answer.
  ASSERT_EQ(cryptogram.hr, S_OK);
  EXPECT_EQ(host.Call(&SecurityMedium::DecryptSessionKey, kUserCipherKey, *cryptogram.text).text,
            std::u16string(known_key::kSessionKey));
  const std::u16string digest = u"0123456789ABCDEF0123456789ABCDEF01234567";
  const Answer signature = host.Call(&SecurityMedium::SignMessageDigest, kUserSignatureKey, digest);
  ASSERT_EQ(signature.hr, S_OK);
  EXPECT_EQ(
      host.Call(&SecurityMedium::VerifySignature, kBankSignatureKey, digest, *signature.text).good,
      VARIANT_TRUE);
}

TEST_F(PsidMedium, NativeCopyHoldsTheCurrentContact) {
  const std::string copy = "from-psid.rdh";
  std::vector<std::u16string> source;
  {
    // The inner block destroys this medium before the copy is opened below; a native file is held
    // exclusively and could not be opened a second time.
    MediumHost host(files_.Env());
    ASSERT_EQ(Open(host, u"&ContactIndex=2"), S_OK);
    ASSERT_EQ(host.Call(&SecurityMedium::PutParameter, u"CustomerID", u"in memory only"), S_OK);
    // Taken after the change to CustomerID, so the comparison with the copy covers a value that
    // the PSID file never held.
    source = MediumContents(host);
    SaveAsNative(host, copy);
    EXPECT_EQ(MediumContents(host), source);
    // The count falls from 3 to 1: only the current contact goes into the copy, and the medium now
    // works on that copy.
    EXPECT_EQ(host.Text(u"ContactCapacity"), u"1");
    EXPECT_EQ(host.Call(&SecurityMedium::PutParameter, u"Status", u"3"),
              S_OK);  // a native file keeps changes
  }
  MediumHost native(files_.Env());
  // The copy opens with the passphrase that the PSID file was opened with.
  ASSERT_EQ(native.AuthenticateFile(copy, u"Geheim-123"), S_OK);
  std::vector<std::u16string> expected = source;
  // MediumContents lists the contact fields first, so the entry at kContactFieldCount is the
  // status. It is the one entry changed after the snapshot.
  expected[kContactFieldCount] = u"Status=3";
  EXPECT_EQ(MediumContents(native), expected);
  EXPECT_EQ(native.Text(u"CustomerID"), u"in memory only");
  ExpectCurrentContact(native, 1);
  ExpectPrivateKeysWork(native);
}

class BinaryMedium : public ::testing::Test {
 protected:
  void SetUp() override { files_.Put(file_, fixture::BinaryFileBuilder().Build().bytes); }
  MemoryKeyFiles files_;
  const std::string file_ = "foreign.key";
};

TEST_F(BinaryMedium, ReadsTheContactAndKeys) {
  MediumHost host(files_.Env());
  ASSERT_EQ(host.AuthenticateFile(file_, u"Geheim-123"), S_OK);
  EXPECT_EQ(host.Text(u"CountryCode"), u"280");
  EXPECT_EQ(host.Text(u"BankCode"), u"10020030");
  EXPECT_EQ(host.Text(u"UserID"), u"kunde1");
  EXPECT_EQ(host.Text(u"BankUserID"), u"bank1");
  // The builder's test keys 0 to 3 lie in the order user signature, user cipher, bank signature,
  // bank cipher, so a key read into the wrong place shows as a wrong modulus.
  EXPECT_EQ(KeySummary(host, kUserSignatureKey), u"16/5/3/" + ModulusHex(0));
  EXPECT_EQ(KeySummary(host, kUserCipherKey), u"16/4/3/" + ModulusHex(1));
  EXPECT_EQ(host.Attribute(kBankSignatureKey, kModulusAttribute), ModulusHex(2));
  EXPECT_EQ(host.Attribute(kBankCipherKey, kModulusAttribute), ModulusHex(3));
}

TEST_F(BinaryMedium, ChangesStayInMemoryUntilTheNextAuthenticate) {
  MediumHost host(files_.Env());
  ASSERT_EQ(host.AuthenticateFile(file_, u"Geheim-123"), S_OK);
  ExpectChangesStayInMemory(host);
  ASSERT_EQ(host.AuthenticateFile(file_, u"Geheim-123"), S_OK);
  EXPECT_EQ(host.Text(u"CountryCode"), u"280");
  // This file does hold a bank cipher key, so its status differs from the 8 expected for the PSID
  // contact without one.
  EXPECT_EQ(host.Attribute(kBankCipherKey, kStatusAttribute), u"16");
}

TEST_F(BinaryMedium, NativeCopyOpensWithTheSamePassphrase) {
  const std::string copy = "from-binary.rdh";
  std::vector<std::u16string> source;
  {
    MediumHost host(files_.Env());
    ASSERT_EQ(host.AuthenticateFile(file_, u"Geheim-123"), S_OK);
    source = MediumContents(host);
    SaveAsNative(host, copy);
  }
  MediumHost native(files_.Env());
  // Only the case of the first letter differs, so the copy's passphrase counts case. The same
  // medium then opens the file with the right one, which also shows that the refusal did not keep
  // it held.
  EXPECT_EQ(native.AuthenticateFile(copy, u"geheim-123"), E_FAIL);
  ASSERT_EQ(native.AuthenticateFile(copy, u"Geheim-123"), S_OK);
  std::vector<std::u16string> expected = source;
  expected[kContactFieldCount] = u"Status=2";  // a native file with both user keys Active
  EXPECT_EQ(MediumContents(native), expected);
  // Comes last because it replaces the bank keys that the comparison above still needs.
  ExpectPrivateKeysWork(native);
}

}  // namespace
