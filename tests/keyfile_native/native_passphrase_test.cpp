// The passphrase of a native key file: the file key, the check in Load (a
// damaged key told from a wrong passphrase), ChangePassphrase and what a failure in the middle of
// it leaves; and the key file vanishing while it is open.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/test_keys.h"
#include "keyfile/native_layout.h"
#include "native_fixture.h"
#include "support/errors.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;
using namespace vmzim::keyfile;

namespace native_test {
namespace {

using fixture::CatchFailure;
using fixture::Failure;
using namespace native_layout;

std::string HexOf(const NativeFileKey& key) { return fixture::HexText(key.data(), key.size()); }

TEST(DeriveNativeFileKey, TakesDigestBytesTwoToNineAndElevenToEighteen) {
  // openssl dgst -rmd160: "" -> 9c1185a5c5e9fc54612808977ee8f548b2258d31,
  // "Geheim" -> a7f0f56a9823f626bba819ae420d0c7fe55536df.
  EXPECT_EQ(HexOf(DeriveNativeFileKey(WideString())), "85A5C5E9FC546128977EE8F548B2258D");
  EXPECT_EQ(HexOf(DeriveNativeFileKey(Wide(u"Geheim"))), "F56A9823F626BBA8AE420D0C7FE55536");
  // Only the low byte of each character counts.
  EXPECT_EQ(HexOf(DeriveNativeFileKey(Wide(u"\u0147eheim"))),
            HexOf(DeriveNativeFileKey(Wide(u"Geheim"))));
  EXPECT_EQ(CatchFailure([] { DeriveNativeFileKey(Wide(std::u16string(257, u'x'))); }),
            Failure(E_INVALIDARG));
}

TEST_F(NativeFileTest, WrongPassphraseFailsWithAnyUserKeyAndOnlyAFileWithoutOnesOpensWithAny) {
  WriteFullFile(Wide(u"Geheim"));
  EXPECT_EQ(OpenFailure(Wide(u"geheim")), fixture::WrongPassphrase());
  EXPECT_EQ(OpenFailure(WideString()), fixture::WrongPassphrase());
  EXPECT_EQ(OpenFailure(Wide(u"Geheim")), Failure());

  // Each user key alone proves the passphrase: a file with a signature key
  // and no cipher key that opened with a typo would next be written under it.
  const KeyId kUserKeys[] = {kUserCipherKey, kUserSignatureKey, kNewUserSignatureKey,
                             kNewUserCipherKey};
  for (const KeyId kept : kUserKeys) {
    WriteFullFile(Wide(u"Geheim"));
    {
      std::unique_ptr<NativeKeyFile> file = Open(Wide(u"Geheim"));
      for (const KeyId keyId : kUserKeys) {
        if (keyId != kept) file->PutKey(RsaKeyRecord(), keyId, true);
      }
    }
    const std::vector<std::uint8_t> before = Bytes();
    EXPECT_EQ(OpenFailure(Wide(u"Tippfehler")), fixture::WrongPassphrase()) << "only " << kept;
    EXPECT_EQ(Bytes(), before) << "only " << kept;
    EXPECT_EQ(OpenFailure(Wide(u"Geheim")), Failure()) << "only " << kept;
  }

  WriteFullFile(Wide(u"Geheim"));
  {
    std::unique_ptr<NativeKeyFile> file = Open(Wide(u"Geheim"));
    for (const KeyId keyId : kUserKeys) file->PutKey(RsaKeyRecord(), keyId, true);
  }
  EXPECT_EQ(OpenFailure(Wide(u"anything")), Failure()) << "no user key: nothing to check";
}

// Damage to the private part of one user key: with the right passphrase
// another user key still opens, so the file reads as damaged where the
// damaged key decides the check, and opens where an intact key decides it;
// with a wrong passphrase no key opens.
TEST_F(NativeFileTest, ADamagedUserKeyIsADamagedFileNotAWrongPassphrase) {
  const struct {
    std::size_t field;  // within the slot
    const char* what;
  } kParts[] = {{kSlotModulus + 50, "modulus"},
                {kSlotExponent + 3, "exponent, first block"},
                {kSlotExponent + kRsaBytes - 1, "exponent, last block"}};
  const struct {
    KeyId damaged;
    fixture::Failure withRightPassphrase;
  } kKeys[] = {
      {kUserCipherKey, fixture::Damaged()},  // 134 decides, 129 opens
      {kUserSignatureKey, Failure()},        // 134 decides and opens
      {kNewUserSignatureKey, Failure()},
      {kNewUserCipherKey, Failure()},
  };
  for (const auto& key : kKeys) {
    for (const auto& part : kParts) {
      WriteFullFile(Wide(u"Geheim"));
      const std::size_t offset = SlotOffset(key.damaged) + part.field;
      SetByte(offset, Byte(offset) ^ 0x10);
      EXPECT_EQ(OpenFailure(Wide(u"Geheim")), key.withRightPassphrase)
          << key.damaged << " " << part.what;
      EXPECT_EQ(OpenFailure(Wide(u"geheim")), fixture::WrongPassphrase())
          << key.damaged << " " << part.what;
    }
  }

  // 134 and 129 both damaged: the pending key 143 shows the passphrase right.
  WriteFullFile(Wide(u"Geheim"));
  for (const KeyId keyId : {kUserCipherKey, kUserSignatureKey}) {
    const std::size_t offset = SlotOffset(keyId) + kSlotExponent + 20;
    SetByte(offset, Byte(offset) ^ 0x01);
  }
  EXPECT_EQ(OpenFailure(Wide(u"Geheim")), fixture::Damaged());
  EXPECT_EQ(OpenFailure(Wide(u"geheim")), fixture::WrongPassphrase());
}

// A file as a new key file is: the user keys 129 and 134, the bank's keys.
// No byte changed in it, whichever bit or all of them, makes the right
// passphrase read as wrong; a wrong one never opens it nor reads as damage.
TEST_F(NativeFileTest, NoChangedByteMakesTheRightPassphraseWrong) {
  WriteFullFile(Wide(u"Geheim"));
  {
    std::unique_ptr<NativeKeyFile> file = Open(Wide(u"Geheim"));
    file->PutKey(RsaKeyRecord(), kNewUserCipherKey, true);
    file->PutKey(RsaKeyRecord(), kNewUserSignatureKey, true);
  }
  const std::vector<std::uint8_t> good = Bytes();
  const Failure unsupported(E_FAIL, MessageId::UnsupportedFile);  // a slot's status byte
  for (std::size_t offset = 0; offset < good.size(); ++offset) {
    for (const std::uint8_t mask :
         {static_cast<std::uint8_t>(1u << (offset % 8)), std::uint8_t{0xFF}}) {
      std::vector<std::uint8_t> bytes = good;
      bytes[offset] ^= mask;
      SetBytes(bytes);
      const Failure right = OpenFailure(Wide(u"Geheim"));
      EXPECT_NE(right, fixture::WrongPassphrase()) << "byte " << offset << " ^ " << int{mask};
      SetBytes(bytes);
      const Failure wrong = OpenFailure(Wide(u"geheim"));
      EXPECT_TRUE(wrong == fixture::WrongPassphrase() || wrong == unsupported)
          << "byte " << offset << " ^ " << int{mask} << ": " << wrong;
    }
  }
}

TEST_F(NativeFileTest, EmptyPassphraseIsAPassphrase) {
  WriteFullFile(WideString());
  EXPECT_EQ(OpenFailure(WideString()), Failure());
  EXPECT_EQ(OpenFailure(Wide(u" ")), fixture::WrongPassphrase());
}

TEST_F(NativeFileTest, PassphrasesAboveTwoHundredFiftySixCharactersAreRefused) {
  const WideString longest = Wide(std::u16string(256, u'p'));
  const WideString tooLong = Wide(std::u16string(257, u'p'));
  WriteFullFile(longest);
  EXPECT_EQ(OpenFailure(longest), Failure());
  const std::vector<std::uint8_t> before = Bytes();
  EXPECT_EQ(OpenFailure(tooLong), Failure(E_INVALIDARG));
  EXPECT_EQ(Bytes(), before);

  std::unique_ptr<NativeKeyFile> file = Open(longest);
  EXPECT_EQ(CatchFailure([&] { file->ChangePassphrase(tooLong); }), Failure(E_INVALIDARG));
  EXPECT_EQ(file->CopyFileKey(), DeriveNativeFileKey(longest));
  file.reset();
  EXPECT_EQ(Bytes(), before);
}

TEST_F(NativeFileTest, ChangePassphraseReprotectsTheUserKeysOnly) {
  WriteFullFile(Wide(u"alt"));
  const std::vector<std::uint8_t> bankSlots = Range(SlotOffset(kBankSignatureKey), 400);
  const std::vector<std::uint8_t> contact = Range(0, kUserSlotsOffset);
  {
    std::unique_ptr<NativeKeyFile> file = Open(Wide(u"alt"));
    file->ChangePassphrase(Wide(u"neu"));
    EXPECT_EQ(file->CopyFileKey(), DeriveNativeFileKey(Wide(u"neu")));
  }
  EXPECT_EQ(Range(SlotOffset(kBankSignatureKey), 400), bankSlots);
  EXPECT_EQ(Range(0, kUserSlotsOffset), contact);
  EXPECT_EQ(OpenFailure(Wide(u"alt")), fixture::WrongPassphrase());
  std::unique_ptr<NativeKeyFile> file = Open(Wide(u"neu"));
  EXPECT_EQ(file->GetKey(kNewUserSignatureKey).exponent, fixture::TestKey(3).PrivateExponent());
  EXPECT_EQ(file->GetKey(kUserCipherKey).exponent, fixture::TestKey(0).PrivateExponent());
}

TEST_F(NativeFileTest, FailedChangePassphraseLeavesTheOldPassphraseInForce) {
  WriteFullFile(Wide(u"alt"));
  const std::vector<std::uint8_t> before = Bytes();
  // The next write fails halfway, as a full disk would make it.
  auto failChange = [&](NativeKeyFile& file) {
    files_.FailAt(platform::IoStep::Write, files_.Steps(platform::IoStep::Write) + 1);
    EXPECT_EQ(CatchFailure([&] { file.ChangePassphrase(Wide(u"neu")); }),
              Failure(HresultFromWin32(win32::kWriteFault)));
    EXPECT_EQ(file.CopyFileKey(), DeriveNativeFileKey(Wide(u"alt")));
  };
  failChange(*Open(Wide(u"alt")));
  EXPECT_EQ(Bytes(), before) << "the old slots are back";
  {
    // The object goes on with the old file key.
    std::unique_ptr<NativeKeyFile> file = Open(Wide(u"alt"));
    failChange(*file);
    file->PutKey(TestKeyRecord(4, KeyStatus::Inactive, 20, 21), kNewUserCipherKey, true);
  }
  EXPECT_EQ(OpenFailure(Wide(u"neu")), fixture::WrongPassphrase());
  std::unique_ptr<NativeKeyFile> file = Open(Wide(u"alt"));
  EXPECT_EQ(file->GetKey(kUserCipherKey).exponent, fixture::TestKey(0).PrivateExponent());
  EXPECT_EQ(file->GetKey(kUserSignatureKey).exponent, fixture::TestKey(1).PrivateExponent());
  EXPECT_EQ(file->GetKey(kNewUserSignatureKey).exponent, fixture::TestKey(3).PrivateExponent());
  EXPECT_EQ(file->GetKey(kNewUserCipherKey).exponent, fixture::TestKey(4).PrivateExponent());
  EXPECT_EQ(file->GetKey(kNewUserCipherKey).keyNumber, 20);
}

TEST_F(NativeFileTest, KeyFileGoneFailsGetKeyOnceThenMemoryServes) {
  WriteFullFile(Wide(u"Geheim"));
  std::unique_ptr<NativeKeyFile> file;
  ASSERT_NO_FATAL_FAILURE(OpenThenReplaceByCopy(Wide(u"Geheim"), file));

  const Failure notReady(HresultFromWin32(win32::kNotReady));  // 0x80070015
  EXPECT_EQ(CatchFailure([&] { file->GetKey(kUserSignatureKey); }), notReady);
  EXPECT_EQ(file->GetKey(kUserSignatureKey).exponent, fixture::TestKey(1).PrivateExponent());
  EXPECT_EQ(file->GetKey(kBankCipherKey).keyNumber, 11);
  const Failure invalidHandle(HresultFromWin32(win32::kInvalidHandle));
  EXPECT_EQ(CatchFailure([&] { file->PutStatus(3, true); }), invalidHandle);
  EXPECT_EQ(CatchFailure([&] { file->ChangePassphrase(Wide(u"neu")); }), invalidHandle);
  EXPECT_EQ(file->CopyFileKey(), DeriveNativeFileKey(Wide(u"Geheim")));
  EXPECT_EQ(OpenFailure(Wide(u"Geheim")), Failure()) << "the file was released";
}

TEST_F(NativeFileTest, ChangePassphraseAfterTheFileWentKeepsTheOldKey) {
  WriteFullFile(Wide(u"Geheim"));
  {
    std::unique_ptr<NativeKeyFile> file;
    ASSERT_NO_FATAL_FAILURE(OpenThenReplaceByCopy(Wide(u"Geheim"), file));
    EXPECT_EQ(CatchFailure([&] { file->ChangePassphrase(Wide(u"neu")); }),
              Failure(HresultFromWin32(win32::kNotReady)));
  }
  EXPECT_EQ(OpenFailure(Wide(u"Geheim")), Failure());
}

// A held file that is deleted (as POSIX allows) fails the presence check
// under its own path.
TEST_F(NativeFileTest, DeletedKeyFileFailsThePresenceCheck) {
  WriteFullFile(Wide(u"Geheim"));
  std::unique_ptr<NativeKeyFile> file = Open(Wide(u"Geheim"));
  ASSERT_EQ(files_.RemoveFile(Path()), 0u);
  EXPECT_EQ(CatchFailure([&] { file->GetKey(kUserCipherKey); }),
            Failure(HresultFromWin32(win32::kNotReady)));
  EXPECT_EQ(file->GetKey(kUserCipherKey).keyNumber, 1);
}

}  // namespace
}  // namespace native_test
