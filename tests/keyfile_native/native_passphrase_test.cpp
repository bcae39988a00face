// The passphrase of a native key file: the file key, the check in Load,
// ChangePassphrase and what a failure in the middle of it leaves; and the
// key file vanishing while it is open.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/test_keys.h"
#include "keyfile/native_layout.h"
#include "native_fixture.h"
#include "support/errors.h"

namespace native_test {
namespace {

using fixture::CatchFailure;
using fixture::Failure;
using namespace native_layout;

std::string HexOf(const NativeFileKey& key) {
  return fixture::HexText(key.data(), key.size());
}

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

TEST_F(NativeFileTest, WrongPassphraseFailsAndAFileWithoutCipherKeyOpensWithAny) {
  WriteFullFile(Wide(u"Geheim"));
  EXPECT_EQ(OpenFailure(Wide(u"geheim")), fixture::WrongPassphrase());
  EXPECT_EQ(OpenFailure(WideString()), fixture::WrongPassphrase());
  EXPECT_EQ(OpenFailure(Wide(u"Geheim")), Failure());

  Open(Wide(u"Geheim"))->PutKey(RsaKeyRecord(), kUserCipherKey, true);
  EXPECT_EQ(OpenFailure(Wide(u"anything")), Failure());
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
  EXPECT_EQ(file->Passphrase().View(), longest.View());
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
    EXPECT_EQ(file->Passphrase().View(), u"neu");
  }
  EXPECT_EQ(Range(SlotOffset(kBankSignatureKey), 400), bankSlots);
  EXPECT_EQ(Range(0, kUserSlotsOffset), contact);
  EXPECT_EQ(OpenFailure(Wide(u"alt")), fixture::WrongPassphrase());
  std::unique_ptr<NativeKeyFile> file = Open(Wide(u"neu"));
  EXPECT_EQ(file->GetKey(kNewUserSignatureKey).exponent, fixture::TestKey(3).PrivateExponent());
  EXPECT_EQ(file->GetKey(kUserCipherKey).exponent, fixture::TestKey(0).PrivateExponent());
}

// A key file whose next write fails halfway, as a full disk would make it.
class FailingWriteKeyFile final : public NativeKeyFile {
 public:
  using NativeKeyFile::NativeKeyFile;
  bool failNextWrite = false;

 protected:
  void WriteAt(std::uint64_t offset, std::size_t count, const std::uint8_t* buffer) override {
    if (failNextWrite) {
      failNextWrite = false;
      NativeKeyFile::WriteAt(offset, count / 2, buffer);
      ThrowWin32(win32::kDiskFull);
    }
    NativeKeyFile::WriteAt(offset, count, buffer);
  }
};

TEST_F(NativeFileTest, FailedChangePassphraseLeavesTheOldPassphraseInForce) {
  WriteFullFile(Wide(u"alt"));
  const std::vector<std::uint8_t> before = Bytes();
  auto failChange = [&](FailingWriteKeyFile& file) {
    file.Load(WidePath(), WideString(), Wide(u"alt"));
    file.failNextWrite = true;
    EXPECT_EQ(CatchFailure([&] { file.ChangePassphrase(Wide(u"neu")); }),
              Failure(HresultFromWin32(win32::kDiskFull)));
    EXPECT_EQ(file.Passphrase().View(), u"alt");
  };
  {
    FailingWriteKeyFile file(platform::FileHandle::OpenExclusive(Path()));
    failChange(file);
  }
  EXPECT_EQ(Bytes(), before) << "the old slots are back";
  {
    // The object goes on with the old file key.
    FailingWriteKeyFile file(platform::FileHandle::OpenExclusive(Path()));
    failChange(file);
    file.PutKey(TestKeyRecord(4, KeyStatus::Inactive, 20, 21), kNewUserCipherKey, true);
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
  ASSERT_NO_FATAL_FAILURE(OpenThroughRemovedCopy(Wide(u"Geheim"), file));

  const Failure notReady(HresultFromWin32(win32::kNotReady));  // 0x80070015
  EXPECT_EQ(CatchFailure([&] { file->GetKey(kUserSignatureKey); }), notReady);
  EXPECT_EQ(file->GetKey(kUserSignatureKey).exponent, fixture::TestKey(1).PrivateExponent());
  EXPECT_EQ(file->GetKey(kBankCipherKey).keyNumber, 11);
  const Failure invalidHandle(HresultFromWin32(win32::kInvalidHandle));
  EXPECT_EQ(CatchFailure([&] { file->PutStatus(3, true); }), invalidHandle);
  EXPECT_EQ(CatchFailure([&] { file->ChangePassphrase(Wide(u"neu")); }), invalidHandle);
  EXPECT_EQ(file->Passphrase().View(), u"Geheim");
  EXPECT_EQ(OpenFailure(Wide(u"Geheim")), Failure()) << "the file was released";
}

TEST_F(NativeFileTest, ChangePassphraseAfterTheFileWentKeepsTheOldKey) {
  WriteFullFile(Wide(u"Geheim"));
  {
    std::unique_ptr<NativeKeyFile> file;
    ASSERT_NO_FATAL_FAILURE(OpenThroughRemovedCopy(Wide(u"Geheim"), file));
    EXPECT_EQ(CatchFailure([&] { file->ChangePassphrase(Wide(u"neu")); }),
              Failure(HresultFromWin32(win32::kNotReady)));
  }
  EXPECT_EQ(OpenFailure(Wide(u"Geheim")), Failure());
}

// Where the system lets a held file be deleted (POSIX), its own path fails
// the presence check.
TEST_F(NativeFileTest, DeletedKeyFileFailsThePresenceCheck) {
  WriteFullFile(Wide(u"Geheim"));
  std::unique_ptr<NativeKeyFile> file = Open(Wide(u"Geheim"));
  if (platform::RemoveFile(Path()) != 0) GTEST_SKIP() << "the system keeps a held file";
  EXPECT_EQ(CatchFailure([&] { file->GetKey(kUserCipherKey); }),
            Failure(HresultFromWin32(win32::kNotReady)));
  EXPECT_EQ(file->GetKey(kUserCipherKey).keyNumber, 1);
}

}  // namespace
}  // namespace native_test
