// The INI key file through the platform's profile-file functions: the same
// expected file texts hold for Wine's WritePrivateProfileStringA and for
// the POSIX implementation.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fixtures/failure.h"
#include "fixtures/scratch_file.h"
#include "fixtures/temp_folder.h"
#include "fixtures/test_keys.h"
#include "keyfile/ini_key_file.h"
#include "support/errors.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;
using namespace vmzim::keyfile;

namespace {

using fixture::CatchFailure;
using fixture::Failure;
using fixture::HexText;
using fixture::TestKeyRecord;

// The lines Load adds to a file that has none of them, in this order: three for each bank key and
// four for each user key, 3 + 3 + 4 + 4 = 14. Bank keys have no private line, and the two new user
// keys have no lines at all.
constexpr std::string_view kEmptyKeyValues =
    "BankSignatureKeyStatus=\r\nBankSignatureKeyName=\r\nBankSignatureKey=\r\n"
    "BankCipheringKeyStatus=\r\nBankCipheringKeyName=\r\nBankCipheringKey=\r\n"
    "UserSignatureKeyStatus=\r\nUserSignatureKeyName=\r\nUserSignaturePublicKey=\r\n"
    "UserSignaturePrivateKey=\r\n"
    "UserCipheringKeyStatus=\r\nUserCipheringKeyName=\r\nUserCipheringPublicKey=\r\n"
    "UserCipheringPrivateKey=\r\n";

class IniKeyFileTest : public ::testing::Test {
 protected:
  // Loads the file from disk again, so a call after a write checks what reached the file and not
  // what an earlier object still holds in memory.
  std::unique_ptr<IniKeyFile> Open() {
    auto file = std::make_unique<IniKeyFile>(fixture::OpenExclusive(path_), SystemEnvironment());
    file->Load(WidenLatin1(path_), Wide(u"user"), Wide(u"passphrase"));
    return file;
  }
  Failure OpenFailure() {
    return CatchFailure([&] { Open(); });
  }
  void SetText(std::string_view text) { fixture::WriteFileText(path_, text); }
  std::string Text() const { return fixture::ReadFileText(path_); }

  // Must be declared before path_, whose initializer calls it; members are built in order of
  // declaration.
  fixture::TempFolder folder_;
  std::string path_ = folder_.File("key.ini");
};

TEST_F(IniKeyFileTest, OnlyTheHeaderLoadsEmptyAndGainsTheFourteenKeyValues) {
  SetText("[RDH]");
  std::unique_ptr<IniKeyFile> file = Open();
  EXPECT_EQ(file->GetStatus(), 2);
  for (std::size_t i = 0; i < kContactFieldCount; ++i) {
    EXPECT_TRUE(file->GetField(static_cast<ContactField>(i)).IsNull()) << "field " << i;
  }
  for (const KeyId keyId : {kUserSignatureKey, kUserCipherKey, kNewUserCipherKey,
                            kNewUserSignatureKey, kBankSignatureKey, kBankCipherKey}) {
    EXPECT_EQ(file->GetKey(keyId).status, KeyStatus::Empty) << keyId;
  }
  EXPECT_EQ(file->CopyFileKey(), DeriveNativeFileKey(WideString()))
      << "the layout has no passphrase: a native copy gets the empty one";
  // Status and the contact fields get no lines here: their defaults are reported to the caller but
  // not written by Load.
  EXPECT_EQ(Text(), "[RDH]\r\n" + std::string(kEmptyKeyValues));
  EXPECT_EQ(CatchFailure([&] { fixture::OpenExclusive(path_); }), Failure())
      << "Load closed the handle";
}

// Two orders meet in the expected text. The key lines stand first because Load has already added
// them empty and the later puts change them in place; the status and contact lines follow in the
// order in which they were put.
TEST_F(IniKeyFileTest, WritesTheExpectedTextAndReadsItBack) {
  SetText("[RDH]\r\n");
  {
    std::unique_ptr<IniKeyFile> file = Open();
    file->PutStatus(16, true);
    file->PutCountryCode(Wide(u"280"), true);
    file->PutBankCode(Wide(u"12030000"), true);
    file->PutUserID(Wide(u"USER1"), true);
    file->PutCustomerID(Wide(u"CUSTOMER1"), true);
    file->PutBankUserID(Wide(u"BANK:1"), true);
    file->PutCommunicationsService(Wide(u"2"), true);
    file->PutCommunicationsAddress(Wide(u"hbci.example.com"), true);
    file->PutCommunicationsAddressSuffix(Wide(u"443"), true);
    file->PutKey(TestKeyRecord(0, KeyStatus::Active, 1, 2), kUserCipherKey, true);
    file->PutKey(TestKeyRecord(1, KeyStatus::Active, 3, 4), kUserSignatureKey, true);
    file->PutKey(TestKeyRecord(2, KeyStatus::Active, 5, 6), kBankCipherKey, true);
    file->PutKey(TestKeyRecord(3, KeyStatus::Inactive, 7, 8), kBankSignatureKey, true);
    // Stays in memory alone: the layout has no lines for a new user key, so the expected text
    // shows nothing of test key 4.
    file->PutKey(TestKeyRecord(4, KeyStatus::Inactive, 9, 9), kNewUserCipherKey, true);
  }
  // Status 16 is Active and 7 is Inactive. The names of the bank keys carry the bank user ID in
  // place of the user ID, with its colon escaped: BANK:1 becomes BANK?:1 there, while the
  // BankUserID line holds it plain.
  const std::string expected =
      "[RDH]\r\n"
      "BankSignatureKeyStatus=7\r\n"
      "BankSignatureKeyName=280:12030000:BANK?:1:S:7:8\r\n"
      "BankSignatureKey=" +
      HexText(fixture::TestKey(3).Modulus()) +
      "\r\n"
      "BankCipheringKeyStatus=16\r\n"
      "BankCipheringKeyName=280:12030000:BANK?:1:V:5:6\r\n"
      "BankCipheringKey=" +
      HexText(fixture::TestKey(2).Modulus()) +
      "\r\n"
      "UserSignatureKeyStatus=16\r\n"
      "UserSignatureKeyName=280:12030000:USER1:S:3:4\r\n"
      "UserSignaturePublicKey=" +
      HexText(fixture::TestKey(1).Modulus()) +
      "\r\n"
      "UserSignaturePrivateKey=" +
      HexText(fixture::TestKey(1).PrivateExponent()) +
      "\r\n"
      "UserCipheringKeyStatus=16\r\n"
      "UserCipheringKeyName=280:12030000:USER1:V:1:2\r\n"
      "UserCipheringPublicKey=" +
      HexText(fixture::TestKey(0).Modulus()) +
      "\r\n"
      "UserCipheringPrivateKey=" +
      HexText(fixture::TestKey(0).PrivateExponent()) +
      "\r\n"
      "Status=16\r\n"
      "CountryCode=280\r\n"
      "BankCode=12030000\r\n"
      "UserID=USER1\r\n"
      "CustomerID=CUSTOMER1\r\n"
      "BankUserID=BANK:1\r\n"
      "CommunicationsService=2\r\n"
      "CommunicationsAddress=hbci.example.com\r\n"
      "CommunicationsAddressSuffix=443\r\n";
  EXPECT_EQ(Text(), expected);

  std::unique_ptr<IniKeyFile> file = Open();
  EXPECT_EQ(Text(), expected) << "loading a canonical file changes nothing";
  EXPECT_EQ(file->GetStatus(), 16);
  EXPECT_EQ(file->GetBankUserID().View(), u"BANK:1");
  EXPECT_EQ(file->GetCommunicationsAddress().View(), u"hbci.example.com");
  const RsaKeyRecord cipher = file->GetKey(kUserCipherKey);
  EXPECT_EQ(cipher.status, KeyStatus::Active);
  EXPECT_EQ(cipher.keyNumber, 1);
  EXPECT_EQ(cipher.keyVersion, 2);
  EXPECT_EQ(cipher.modulus, fixture::TestKey(0).Modulus());
  EXPECT_EQ(cipher.exponent, fixture::TestKey(0).PrivateExponent());
  const RsaKeyRecord bank = file->GetKey(kBankSignatureKey);
  EXPECT_EQ(bank.status, KeyStatus::Inactive);
  EXPECT_EQ(bank.modulus, fixture::TestKey(3).Modulus());
  EXPECT_EQ(bank.exponent, RsaBlock{}) << "no private text for bank keys";
  EXPECT_EQ(file->GetKey(kNewUserCipherKey).status, KeyStatus::Empty) << "not in the file";
}

// A key name supplies the key's number and version, but its country, bank and user parts give way
// to the contact fields. In 280:1234:AB7:V:1:2 the bank code becomes 999 and the user U1, so Load
// writes 280:999:U1:V:1:2 and the key keeps number 1 and version 2.
TEST_F(IniKeyFileTest, KeyNamesAreRewrittenFromTheContact) {
  const std::string n = HexText(fixture::TestKey(0).Modulus());
  const std::string d = HexText(fixture::TestKey(0).PrivateExponent());
  SetText(
      "[RDH]\r\nCountryCode=280\r\nBankCode=999\r\nUserID=U1\r\n"
      "UserCipheringKeyStatus=16\r\nUserCipheringKeyName=280:1234:AB7:V:1:2\r\n"
      "UserCipheringPublicKey=" +
      n + "\r\nUserCipheringPrivateKey=" + d +
      "\r\n"
      "BankCipheringKeyStatus=7\r\nBankCipheringKeyName=280:1234:BANK?:X:V:1:1\r\n"
      "BankCipheringKey=" +
      n + "\r\nBankUserID=ignored\r\n");
  std::unique_ptr<IniKeyFile> file = Open();
  const RsaKeyRecord key = file->GetKey(kUserCipherKey);
  EXPECT_EQ(key.status, KeyStatus::Active);
  EXPECT_EQ(key.keyNumber, 1);
  EXPECT_EQ(key.keyVersion, 2);
  EXPECT_EQ(key.exponent, fixture::TestKey(0).PrivateExponent());
  EXPECT_EQ(file->GetBankUserID().View(), u"BANK:X");
  const std::string text = Text();
  EXPECT_NE(text.find("\r\nUserCipheringKeyName=280:999:U1:V:1:2\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nBankCipheringKeyName=280:999:BANK?:X:V:1:1\r\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\r\nBankUserID=ignored\r\n"), std::string::npos) << "not written by Load";
}

// PutBankUserID writes a line of its own, but Load does not read the ID from that line. Without a
// bank cipher key the key's name is empty, so the next load has nothing to take the ID from and
// gives null.
TEST_F(IniKeyFileTest, BankUserIdComesFromTheBankCipherKeyName) {
  SetText("[RDH]\r\n");
  Open()->PutBankUserID(Wide(u"BANKUSER"), true);
  EXPECT_NE(Text().find("\r\nBankUserID=BANKUSER\r\n"), std::string::npos);
  EXPECT_TRUE(Open()->GetBankUserID().IsNull());
}

// A missing or empty value gives the default, but text without a leading digit counts as 0: abc
// has none, and the minus sign of -1 is no digit. Reading 12x stops at the x and gives 12, and a
// matching pair of quotes is dropped first.
TEST_F(IniKeyFileTest, NumbersAreTheirLeadingDigits) {
  const struct {
    const char* line;
    std::int32_t status;
    std::int32_t keyStatus;
  } kRows[] = {
      {"", 2, KeyStatus::Empty},
      {"Status=\r\nUserSignatureKeyStatus=\r\n", 2, KeyStatus::Empty},
      {"Status=abc\r\nUserSignatureKeyStatus=abc\r\n", 0, 0},
      {"Status=-1\r\nUserSignatureKeyStatus=-1\r\n", 0, 0},
      {"Status=12x\r\nUserSignatureKeyStatus=5\r\n", 12, 5},
      {"Status=\"7\"\r\nUserSignatureKeyStatus='16'\r\n", 7, KeyStatus::Active},
  };
  // Load adds lines to the file, so the text is set anew for each row.
  for (const auto& row : kRows) {
    SetText("[RDH]\r\n" + std::string(row.line));
    std::unique_ptr<IniKeyFile> file = Open();
    EXPECT_EQ(file->GetStatus(), row.status) << row.line;
    EXPECT_EQ(file->GetKey(kUserSignatureKey).status, row.keyStatus) << row.line;
  }
}

// Damage inside a value does not make Load fail. The name ::::x:y:z splits into four empty parts,
// then x as the number and y as the version, which have no digits and become 0. The private key
// text 1 has no full pair of digits and leaves the exponent zero.
TEST_F(IniKeyFileTest, DamagedNamesAndHexReadAsZero) {
  SetText(
      "[RDH]\r\nUserSignatureKeyStatus=16\r\nUserSignatureKeyName=::::x:y:z\r\n"
      "UserSignaturePublicKey=XYZ0102\r\nUserSignaturePrivateKey=1\r\n"
      "BankCipheringKeyName=?\r\nBankSignatureKeyStatus=7\r\nBankSignatureKey=" +
      std::string(300, 'F') + "\r\n");
  std::unique_ptr<IniKeyFile> file = Open();
  const RsaKeyRecord key = file->GetKey(kUserSignatureKey);
  EXPECT_EQ(key.status, KeyStatus::Active);
  EXPECT_EQ(key.keyNumber, 0);
  EXPECT_EQ(key.keyVersion, 0);
  EXPECT_EQ(key.exponent, RsaBlock{});
  // Digits are paired from the left, so the odd 2 is dropped and the last full pair, 10, lands in
  // byte 95. Pairing from the right would put 0x02 there.
  EXPECT_EQ(key.modulus[95], 0x10) << "XY Z0 10 and a last unpaired digit";
  EXPECT_TRUE(file->GetBankUserID().IsNull());
  // The 300 digits stand for 150 bytes of 0xFF; the block must come out full without the load
  // failing over the length.
  RsaBlock allOnes;
  allOnes.fill(0xFF);
  EXPECT_EQ(file->GetKey(kBankSignatureKey).modulus, allOnes);
}

// The limit holds both ways: 1022 characters load and can be written, while 1023 fail in Load and
// in a put. Without the check on writing, a put could leave a file that no longer loads.
TEST_F(IniKeyFileTest, ValuesOf1023CharactersAreRefused) {
  const std::string longest(1022, 'x');
  SetText("[RDH]\r\nCustomerID=" + longest + "\r\n");
  EXPECT_EQ(Open()->GetCustomerID().Length(), 1022u);
  SetText("[RDH]\r\nCustomerID=" + longest + "y\r\n");
  EXPECT_EQ(OpenFailure(), Failure(E_FAIL));

  SetText("[RDH]\r\n");
  std::unique_ptr<IniKeyFile> file = Open();
  const std::string before = Text();
  const WideString tooLong = WidenLatin1(longest + "y");
  EXPECT_EQ(CatchFailure([&] { file->PutCustomerID(tooLong, true); }), Failure(E_FAIL));
  EXPECT_EQ(Text(), before) << "nothing written";
  file->PutCustomerID(WidenLatin1(longest), true);
  EXPECT_EQ(Open()->GetCustomerID().Length(), 1022u);
}

// A file far larger than any key file (100 MB, sparse) is refused as
// damaged from its size, before a byte of it is read, and stays as it was.
TEST_F(IniKeyFileTest, AHugeFileIsRefusedBeforeItIsRead) {
  SetText("[RDH]\r\nUserID=USER1\r\n");
  std::filesystem::resize_file(path_, 100u * 1024 * 1024);
  EXPECT_EQ(OpenFailure(), fixture::Damaged());
  EXPECT_EQ(std::filesystem::file_size(path_), 100u * 1024 * 1024);
}

// Load does not keep the file open, so a later put has to reach it by its path again. That is
// where both failures arise: first the file is held by another handle, then its folder is gone.
TEST_F(IniKeyFileTest, WritesThatCannotBeCarriedOutFail) {
  const std::string folder = folder_.File("diskette");
  std::filesystem::create_directory(folder);
  path_ = folder + "/key.ini";
  SetText("[RDH]\r\n");
  std::unique_ptr<IniKeyFile> file = Open();
  {
    const platform::OpenFile held = fixture::OpenExclusive(path_);
    EXPECT_EQ(CatchFailure([&] { file->PutCountryCode(Wide(u"280"), true); }),
              Failure(HresultFromWin32(win32::kSharingViolation)));
  }
  EXPECT_EQ(file->GetCountryCode().View(), u"") << "memory keeps what the file holds";
  std::filesystem::remove_all(folder);
  // One above the current status is sure to differ from it, so finding the old status after the
  // failed put proves that the new value was not kept.
  const std::int32_t status = file->GetStatus();
  EXPECT_EQ(CatchFailure([&] { file->PutStatus(status + 1, true); }),
            Failure(HresultFromWin32(win32::kPathNotFound)));
  EXPECT_EQ(file->GetStatus(), status) << "memory keeps what the file held";
}

// These calls succeed without a write because the layout has no place for new user keys or a
// passphrase. The new keys can be read from this object, but a later load would not find them.
TEST_F(IniKeyFileTest, NewUserKeysAndPassphraseChangesLeaveTheFileAlone) {
  SetText("[RDH]\r\n");
  std::unique_ptr<IniKeyFile> file = Open();
  const std::string before = Text();
  file->PutKey(TestKeyRecord(0, KeyStatus::Inactive, 1, 1), kNewUserCipherKey, true);
  file->PutKey(TestKeyRecord(1, KeyStatus::Inactive, 1, 1), kNewUserSignatureKey, true);
  file->ChangePassphrase(Wide(u"new"));
  EXPECT_EQ(Text(), before);
  EXPECT_EQ(file->GetKey(kNewUserCipherKey).keyNumber, 1);
  EXPECT_EQ(CatchFailure([&] { file->WriteKey(KeyId{130}); }), Failure(E_INVALIDARG));
}

}  // namespace
