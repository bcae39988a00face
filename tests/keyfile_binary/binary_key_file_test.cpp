/*
 * Builds RDH key files in memory, loads them through BinaryKeyFile and compares the outcome with
 * known contact texts and RSA keys. BinaryFileBuilder starts from a good file; a test changes a
 * few of its fields, and the LoadBinary helpers return either the loaded object or the failure, so
 * both are checked the same way. Files whose structure is broken are rows of one table and must
 * end in the same damaged-file failure, while a wrong passphrase, bad arguments and missing keys
 * have their own results. Attempts to change a loaded file are covered too, as is a file too large
 * for memory.
 */
#include "keyfile/binary_key_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/binary_fixture.h"
#include "fixtures/failure.h"
#include "fixtures/golden_files.h"
#include "fixtures/loaded_key_file.h"
#include "fixtures/scratch_file.h"
#include "fixtures/test_keys.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;
using namespace vmzim::keyfile;

namespace {

using fixture::BinaryFileBuilder;
using fixture::BinaryImage;
using fixture::Failure;
using fixture::MakeBinaryBankKey;
using fixture::TestKey;

using LoadResult = fixture::LoadedKeyFile<BinaryKeyFile>;

// Returns a failure as a value instead of letting it escape; a result equal to Failure() means the
// load succeeded. Then keys points to the loaded object and file to the scratch file beneath it.
LoadResult LoadBinary(const std::vector<std::uint8_t>& bytes, const WideString& passphrase,
                      const WideString& userName = Wide(u"Meier")) {
  return fixture::LoadKeyFile<BinaryKeyFile>(bytes, userName, passphrase);
}

// Widens one byte to one character, so passphrases given as plain strings here stand for Latin-1
// text.
LoadResult LoadBinary(const std::vector<std::uint8_t>& bytes, const std::string& passphrase) {
  return LoadBinary(bytes, WidenLatin1(passphrase));
}

// Opens the file with the builder's own passphrase, so a failure comes from what the test changed
// and not from a mistyped passphrase.
LoadResult LoadBinary(const BinaryFileBuilder& builder) {
  return LoadBinary(builder.Build().bytes, builder.passphrase);
}

// Gives a standard string that EXPECT_EQ can compare. Where a text has to be null the tests ask
// IsNull instead.
std::u16string Text(const WideString& s) { return std::u16string(s.View()); }

TEST(BinaryKeyFile, LoadsContactUserKeysAndBankKeys) {
  // The expected values below are the builder's defaults, so a change to those defaults has to be
  // followed here.
  BinaryFileBuilder builder;
  LoadResult loaded = LoadBinary(builder);
  ASSERT_EQ(loaded.failure, Failure());
  BinaryKeyFile& keys = *loaded.keys;
  EXPECT_EQ(keys.ContactCount(), 1);
  EXPECT_EQ(Text(keys.GetCountryCode()), u"280");
  EXPECT_EQ(Text(keys.GetBankCode()), u"10020030");
  EXPECT_EQ(Text(keys.GetUserID()), u"kunde1");
  EXPECT_EQ(Text(keys.GetCommunicationsService()), u"2");
  EXPECT_EQ(Text(keys.GetCommunicationsAddress()), u"hbci.example.de");
  EXPECT_TRUE(keys.GetCommunicationsAddressSuffix().IsNull());  // service 2 has none
  EXPECT_TRUE(keys.GetCustomerID().IsNull());
  // This text comes with the bank key records, not with the contact record, as the BankKeyRecords
  // test shows.
  EXPECT_EQ(Text(keys.GetBankUserID()), u"bank1");

  // d from p and q must equal 65537^-1 mod (p - 1)(q - 1), computed outside.
  const RsaKeyRecord signature = keys.GetKey(kUserSignatureKey);
  EXPECT_EQ(signature.status, KeyStatus::Active);
  EXPECT_EQ(signature.keyNumber, 5);
  EXPECT_EQ(signature.keyVersion, 3);
  EXPECT_EQ(signature.modulus, TestKey(0).Modulus());
  EXPECT_EQ(signature.exponent, TestKey(0).PrivateExponent());
  const RsaKeyRecord cipher = keys.GetKey(kUserCipherKey);
  EXPECT_EQ(cipher.status, KeyStatus::Active);
  EXPECT_EQ(cipher.keyNumber, 4);
  EXPECT_EQ(cipher.keyVersion, 3);
  EXPECT_EQ(cipher.modulus, TestKey(1).Modulus());
  EXPECT_EQ(cipher.exponent, TestKey(1).PrivateExponent());

  const RsaKeyRecord bankSignature = keys.GetKey(kBankSignatureKey);
  EXPECT_EQ(bankSignature.status, KeyStatus::Active);
  // Version 10 and number 20 here, 11 and 21 for the cipher key: four different values, so swapped
  // fields or swapped records would show.
  EXPECT_EQ(bankSignature.keyVersion, 10);
  EXPECT_EQ(bankSignature.keyNumber, 20);
  EXPECT_EQ(bankSignature.modulus, TestKey(2).Modulus());
  // For a bank key the exponent field holds the public exponent, while for the user keys above it
  // holds the private one.
  EXPECT_EQ(bankSignature.exponent, fixture::PublicExponentBlock());
  const RsaKeyRecord bankCipher = keys.GetKey(kBankCipherKey);
  EXPECT_EQ(bankCipher.keyVersion, 11);
  EXPECT_EQ(bankCipher.keyNumber, 21);
  EXPECT_EQ(bankCipher.modulus, TestKey(3).Modulus());
  // A key the file does not hold comes back as an empty record and not as a failure.
  EXPECT_TRUE(keys.GetKey(kNewUserSignatureKey).IsEmpty());
  EXPECT_EQ(keys.CopyFileKey(), DeriveNativeFileKey(Wide(u"Geheim-123")))
      << "a native copy is made under the passphrase that opened the file";
}

// A file made by an independent writer (see golden_files.h).
TEST(BinaryKeyFile, ReadsTheGoldenFile) {
  LoadResult loaded = LoadBinary(fixture::GoldenBinaryFile(), "Golden-Pass");
  ASSERT_EQ(loaded.failure, Failure());
  BinaryKeyFile& keys = *loaded.keys;
  EXPECT_EQ(Text(keys.GetCountryCode()), u"280");
  EXPECT_EQ(Text(keys.GetBankCode()), u"12345678");
  EXPECT_EQ(Text(keys.GetUserID()), u"Schmidt");
  EXPECT_EQ(Text(keys.GetCommunicationsService()), u"1");
  EXPECT_EQ(Text(keys.GetCommunicationsAddress()), u"10.0.0.7");
  // This file uses service 1, which has a suffix; the builder's default service 2 leaves it null.
  EXPECT_EQ(Text(keys.GetCommunicationsAddressSuffix()), u"07");
  EXPECT_EQ(Text(keys.GetBankUserID()), u"BANK7");
  const RsaKeyRecord cipher = keys.GetKey(kUserCipherKey);
  EXPECT_EQ(cipher.keyNumber, 8);
  EXPECT_EQ(cipher.keyVersion, 6);
  EXPECT_EQ(cipher.modulus, TestKey(1).Modulus());
  EXPECT_EQ(cipher.exponent, TestKey(1).PrivateExponent());
  const RsaKeyRecord signature = keys.GetKey(kUserSignatureKey);
  EXPECT_EQ(signature.keyNumber, 9);
  EXPECT_EQ(signature.modulus, TestKey(0).Modulus());
  EXPECT_EQ(signature.exponent, TestKey(0).PrivateExponent());
  const RsaKeyRecord bankCipher = keys.GetKey(kBankCipherKey);
  EXPECT_EQ(bankCipher.keyVersion, 2);
  EXPECT_EQ(bankCipher.keyNumber, 4);
  EXPECT_EQ(bankCipher.modulus, TestKey(3).Modulus());
  EXPECT_EQ(bankCipher.exponent, fixture::PublicExponentBlock());
  const RsaKeyRecord bankSignature = keys.GetKey(kBankSignatureKey);
  EXPECT_EQ(bankSignature.keyNumber, 3);
  EXPECT_EQ(bankSignature.modulus, TestKey(2).Modulus());
  // The stored key is that of the wrapped form, which also works as given.
  EXPECT_EQ(LoadBinary(fixture::GoldenBinaryFile(), "&&Golden-Pass**").failure, Failure());
  // One character short, which must be told apart from a damaged file.
  EXPECT_EQ(LoadBinary(fixture::GoldenBinaryFile(), "Golden-Pas").failure,
            fixture::WrongPassphrase());
}

TEST(BinaryKeyFile, ServiceOneReadsTheSuffixAndTextsAreTrimmed) {
  BinaryFileBuilder builder;
  builder.contact->service = 1;
  // Leading blanks go as well as trailing ones, so " 28" is read as "28".
  builder.contact->countryCode = " 28";
  // A text of nothing but blanks is read as null, not as an empty text.
  builder.contact->userId = std::string(30, ' ');
  // The length 8 keeps the two zero bytes, which a plain literal would lose: 2 blanks, 4 letters,
  // 2 zeros. Trimming has to remove both kinds of filler to leave "host".
  builder.contact->address = std::string("  host\0\0", 8);
  LoadResult loaded = LoadBinary(builder);
  ASSERT_EQ(loaded.failure, Failure());
  EXPECT_EQ(Text(loaded.keys->GetCommunicationsService()), u"1");
  EXPECT_EQ(Text(loaded.keys->GetCommunicationsAddressSuffix()), u"01");
  EXPECT_EQ(Text(loaded.keys->GetCountryCode()), u"28");
  EXPECT_TRUE(loaded.keys->GetUserID().IsNull());
  EXPECT_EQ(Text(loaded.keys->GetCommunicationsAddress()), u"host");
}

TEST(BinaryKeyFile, ServiceAboveNineIsDecimal) {
  BinaryFileBuilder builder;
  // Has to give three digits; adding the number to the character '0' works for 0 to 9 alone.
  builder.contact->service = 255;
  LoadResult loaded = LoadBinary(builder);
  ASSERT_EQ(loaded.failure, Failure());
  EXPECT_EQ(Text(loaded.keys->GetCommunicationsService()), u"255");
}

TEST(BinaryKeyFile, WithoutContactRecordTheTextsStayNull) {
  BinaryFileBuilder builder;
  // The contact record is optional: its texts stay null, yet the user keys are still read.
  builder.contact.reset();
  LoadResult loaded = LoadBinary(builder);
  ASSERT_EQ(loaded.failure, Failure());
  EXPECT_TRUE(loaded.keys->GetBankCode().IsNull());
  EXPECT_TRUE(loaded.keys->GetCommunicationsService().IsNull());
  EXPECT_FALSE(loaded.keys->GetKey(kUserCipherKey).IsEmpty());
}

TEST(BinaryKeyFile, FrameOfLPlus3OrLPlus11) {
  BinaryFileBuilder builder;
  // The outer header is 3 bytes, a tag and the two bytes of L, so a plain file has L + 3 bytes.
  // The trailer adds 8 more, which makes L + 11.
  builder.withTrailer = true;
  std::vector<std::uint8_t> file = builder.Build().bytes;
  EXPECT_EQ(LoadBinary(file, builder.passphrase).failure, Failure());
  // L + 11 - 7 = L + 4 is neither permitted size, so the file is refused although its records are
  // untouched.
  file.resize(file.size() - 7);  // L + 4
  EXPECT_EQ(LoadBinary(file, builder.passphrase).failure, fixture::Damaged());
}

TEST(BinaryKeyFile, OpensWithTheWrappedPassphrase) {
  BinaryFileBuilder builder;
  // The file is written under the wrapped form but opened with the bare passphrase, so loading has
  // to try the wrapped form as well. The reverse does not hold: the WrongPassphrase test offers a
  // wrapped form to a file made under the bare one and is refused.
  builder.wrappedPassphrase = true;
  LoadResult loaded = LoadBinary(builder);
  ASSERT_EQ(loaded.failure, Failure());
  EXPECT_EQ(loaded.keys->GetKey(kUserSignatureKey).exponent, TestKey(0).PrivateExponent());
}

TEST(BinaryKeyFile, PassphraseAdditionAndDerivationLengths) {
  // Texts of 0, 7, 8 and 16 bytes after the addition is added cover every
  // padding branch (16 + 1..16 pad bytes).
  for (const auto& [passphrase, addition] : std::vector<std::pair<std::string, std::string>>{
           {"", "        "},
           {"abc", "ZUS4    "},
           {"abcd", "ZUS4"},
           {"", "12345678"},
           {"abcdefgh", "12345678"},
           {std::string(255, 'x'), std::string(8, '\0')}}) {
    BinaryFileBuilder builder;
    builder.passphrase = passphrase;
    // Trailing blanks of the addition do not count: "abc" with "ZUS4" makes 7 bytes, "abcd" with
    // "ZUS4" 8, and two texts of 8 make 16. The 255 characters of the last row are the longest
    // passphrase Load accepts.
    builder.passphraseAddition = fixture::PaddedText(addition, 8);
    EXPECT_EQ(LoadBinary(builder).failure, Failure()) << passphrase.size() << " " << addition;
  }
}

TEST(BinaryKeyFile, WrongPassphrase) {
  BinaryFileBuilder builder;
  const std::vector<std::uint8_t> file = builder.Build().bytes;
  // Differs from the right passphrase in the case of one letter.
  EXPECT_EQ(LoadBinary(file, "geheim-123").failure, fixture::WrongPassphrase());
  EXPECT_EQ(LoadBinary(file, "&&Geheim-123**").failure, fixture::WrongPassphrase());
  // A null passphrase is treated as a wrong one, not as an invalid argument.
  EXPECT_EQ(LoadBinary(file, WideString()).failure, fixture::WrongPassphrase());
}

// Only the first block's check bytes count; the second block is decrypted
// with the same key unchecked.
TEST(BinaryKeyFile, ChecksOnlyTheFirstBlock) {
  BinaryFileBuilder builder;
  builder.userKeys[1].checkByte1 = 0x77;
  builder.userKeys[1].checkByte2 = 0x00;
  LoadResult loaded = LoadBinary(builder);
  ASSERT_EQ(loaded.failure, Failure());
  EXPECT_EQ(loaded.keys->GetKey(kUserCipherKey).exponent, TestKey(1).PrivateExponent());

  BinaryFileBuilder firstWrong;
  // A wrong check byte in the first block is how a wrong passphrase is noticed. It is therefore
  // reported as such even though the passphrase was right and the file was altered.
  firstWrong.userKeys[0].checkByte2 = 0x04;
  EXPECT_EQ(LoadBinary(firstWrong).failure, fixture::WrongPassphrase());
}

TEST(BinaryKeyFile, BankKeyRecords) {
  BinaryFileBuilder onlyKindTwo;
  // The arguments are the record's kind, the number of the test key and the bank user ID. Kind 2
  // fills neither bank key here, yet its ID is taken and the load succeeds.
  onlyKindTwo.bankKeys = {MakeBinaryBankKey(2, 3, "bankZ")};
  LoadResult loaded = LoadBinary(onlyKindTwo);
  ASSERT_EQ(loaded.failure, Failure());
  EXPECT_EQ(Text(loaded.keys->GetBankUserID()), u"bankZ");
  EXPECT_TRUE(loaded.keys->GetKey(kBankCipherKey).IsEmpty());
  EXPECT_TRUE(loaded.keys->GetKey(kBankSignatureKey).IsEmpty());

  // Every record overwrites the bank user ID, a skipped one too; a later
  // record of a kind replaces an earlier one.
  BinaryFileBuilder several;
  // The second record of kind 1 replaces the first, which leaves test key 5 as the cipher key.
  // Kind 7 stores no key, but its blank ID still overwrites "second" and is trimmed to null.
  several.bankKeys = {MakeBinaryBankKey(1, 3, "first"), MakeBinaryBankKey(1, 5, "second"),
                      MakeBinaryBankKey(7, 4, std::string(30, ' '))};
  loaded = LoadBinary(several);
  ASSERT_EQ(loaded.failure, Failure());
  EXPECT_TRUE(loaded.keys->GetBankUserID().IsNull());
  EXPECT_EQ(loaded.keys->GetKey(kBankCipherKey).modulus, TestKey(5).Modulus());

  BinaryFileBuilder none;
  // Without a single bank key record the load fails, whereas the lone kind 2 record above was
  // enough to let it pass.
  none.bankKeys.clear();
  EXPECT_EQ(LoadBinary(none).failure, Failure(E_FAIL, MessageId::NoBankCipherKey));
}

TEST(BinaryKeyFile, MissingUserKeys) {
  BinaryFileBuilder builder;
  // Both user keys are gone, and the failure names the cipher key.
  builder.withUserKeys = false;
  EXPECT_EQ(LoadBinary(builder).failure, Failure(E_FAIL, MessageId::NoUserCipherKey));
}

TEST(BinaryKeyFile, PrivateBlockAbove936Bytes) {
  BinaryFileBuilder builder;
  // 944 is 936 + 8, still a multiple of 8, so it is the size limit that refuses it.
  builder.userKeys[0].encryptedLength = 944;
  EXPECT_EQ(LoadBinary(builder).failure, Failure(E_FAIL, MessageId::UnsupportedFile));
  // A block of exactly 936 bytes is read.
  BinaryFileBuilder largest;
  // 928 plain bytes become 936 encrypted ones, exactly the limit.
  largest.userKeys[0].privateBlockSize = 928;
  EXPECT_EQ(LoadBinary(largest).failure, Failure());
}

TEST(BinaryKeyFile, ArgumentLimits) {
  BinaryFileBuilder builder;
  builder.passphrase = std::string(255, 'p');
  const std::vector<std::uint8_t> file = builder.Build().bytes;
  // User names of 30 characters and passphrases of 255 are the longest accepted; 31 and 256 give
  // E_INVALIDARG. The file itself opens with this passphrase, so the argument check alone decides.
  EXPECT_EQ(
      LoadBinary(file, WidenLatin1(builder.passphrase), WidenLatin1(std::string(30, 'u'))).failure,
      Failure());
  EXPECT_EQ(
      LoadBinary(file, WidenLatin1(builder.passphrase), WidenLatin1(std::string(31, 'u'))).failure,
      Failure(E_INVALIDARG));
  EXPECT_EQ(LoadBinary(file, std::string(256, 'p')).failure, Failure(E_INVALIDARG));
  // Load is called directly because the LoadBinary helpers leave no way to pass a path. The first
  // argument is that path, and 261 characters are too many although the file is already open.
  fixture::ScratchFile scratch(file);
  BinaryKeyFile keys(scratch.Open(), SystemEnvironment());
  EXPECT_EQ(fixture::CatchFailure([&] {
              keys.Load(WidenLatin1(std::string(261, 'x')), WideString(),
                        WidenLatin1(builder.passphrase));
            }),
            Failure(E_INVALIDARG));
}

TEST(BinaryKeyFile, CannotBeChanged) {
  BinaryFileBuilder builder;
  LoadResult loaded = LoadBinary(builder);
  ASSERT_EQ(loaded.failure, Failure());
  BinaryKeyFile& keys = *loaded.keys;
  // GetKey returns a record that can be changed without touching the key file, so the new number
  // has to go through PutKey, which refuses it.
  RsaKeyRecord changed = keys.GetKey(kBankCipherKey);
  changed.keyNumber = 99;
  EXPECT_EQ(fixture::CatchFailure([&] { keys.PutKey(changed, kBankCipherKey, true); }),
            fixture::ReadOnly());
  EXPECT_NE(keys.GetKey(kBankCipherKey).keyNumber, 99) << "a refused change is not kept";
  const std::int32_t status = keys.GetStatus();
  // status + 1 is sure to differ from the stored value, so the check after it would notice a
  // refused change that was kept.
  EXPECT_EQ(fixture::CatchFailure([&] { keys.PutStatus(status + 1, true); }), fixture::ReadOnly());
  EXPECT_EQ(keys.GetStatus(), status);
  EXPECT_EQ(fixture::CatchFailure([&] { keys.ChangePassphrase(Wide(u"neu")); }),
            fixture::ReadOnly());
  // Texts behave differently from keys and status: the call succeeds and the new value is read
  // back from this object, but it does not reach the file, as the second load shows.
  EXPECT_EQ(fixture::CatchFailure([&] { keys.PutCountryCode(Wide(u"276"), true); }), Failure());
  EXPECT_EQ(Text(keys.GetCountryCode()), u"276");

  // The file is unchanged: a new object reads the old value.
  const std::string path = loaded.file->Path();
  // The first object has to go before OpenExclusive can open the same file again. The reference
  // keys is dangling from here on, and the path was copied beforehand.
  loaded.keys.reset();
  BinaryKeyFile again(fixture::OpenExclusive(path), SystemEnvironment());
  again.Load(WidenLatin1(path), WideString(), WidenLatin1(builder.passphrase));
  EXPECT_EQ(Text(again.GetCountryCode()), u"280");
}

// Each row is one change away from the good file of BinaryFileBuilder().
using DamagedCase = fixture::DamagedFileCase<BinaryFileBuilder>;

// Builds the file and then edits its bytes. The image also carries the offsets of the records, so
// an edit finds its place without counting bytes. The builder comes by reference because some rows
// change its fields first.
std::vector<std::uint8_t> Edited(BinaryFileBuilder& b,
                                 const std::function<void(BinaryImage&)>& edit) {
  BinaryImage image = b.Build();
  edit(image);
  return image.bytes;
}

// Stores the high byte first, the order of the length fields in this layout: 0x0123 becomes 01 23.
// Both at and at + 1 must lie inside the bytes.
void SetBigEndian16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<std::uint8_t>(value);
}

// Cuts the file to n bytes and sets L to match.
void CutTo(BinaryImage& image, std::size_t n) {
  image.bytes.resize(n);
  // L counts what follows the 3-byte header, so a file cut to 500 bytes gets 497. With L in step
  // the frame is accepted, and the fault has to be found further in.
  SetBigEndian16(image.bytes, 1, static_cast<std::uint16_t>(n - 3));
}

// Cuts the file at newEnd, the end of the record at offset, and sets the
// record's length and L to match.
void CutRecordTo(BinaryImage& image, std::size_t record, std::size_t newEnd) {
  // A record has the same 3-byte header, with its length at record + 1: a record cut to 100 bytes
  // gets the length 97. Whatever lies behind newEnd is lost, so the record should be the last one
  // in the file.
  SetBigEndian16(image.bytes, record + 1, static_cast<std::uint16_t>(newEnd - record - 3));
  CutTo(image, newEnd);
}

// The rows adjust the outer lengths where a check deeper inside is meant, since an earlier check
// would otherwise refuse the file first. They leave the passphrase alone, so a wrong-passphrase
// result would be a test failure.
const DamagedCase kDamagedCases[] = {
    {"empty file", [](BinaryFileBuilder&) { return std::vector<std::uint8_t>(); }},
    {"two bytes",
     [](BinaryFileBuilder&) {
       // A tag and half a length, one byte less than the outer header needs.
       return std::vector<std::uint8_t>{0xF1, 0x00};
     }},
    {"outer tag F0",
     [](BinaryFileBuilder& b) { return Edited(b, [](auto& i) { i.bytes[0] = 0xF0; }); }},
    {"L one too small",
     [](BinaryFileBuilder& b) {
       // The right value is size - 3, so with size - 4 the file has L + 4 bytes.
       return Edited(b, [](auto& i) { SetBigEndian16(i.bytes, 1, i.bytes.size() - 4); });
     }},
    {"L + 12 bytes",
     [](BinaryFileBuilder& b) {
       b.withTrailer = true;
       return Edited(b, [](auto& i) { i.bytes.push_back(0); });
     }},
    {"record header cut by the file end",
     [](BinaryFileBuilder& b) {
       // Leaves the tag of the last record and one of its two length bytes.
       return Edited(b, [](auto& i) { CutTo(i, i.bankKeyRecords.back() + 2); });
     }},
    {"record value past the file end",
     [](BinaryFileBuilder& b) { return Edited(b, [](auto& i) { CutTo(i, i.bytes.size() - 1); }); }},
    {"record length runs past the file",
     [](BinaryFileBuilder& b) {
       return Edited(b, [](auto& i) { SetBigEndian16(i.bytes, i.contactRecord + 1, 0xFFFF); });
     }},
    {"contact record too short for its fields",
     [](BinaryFileBuilder& b) {
       // User and bank keys are dropped to make the contact record the last one, as CutRecordTo
       // needs.
       b.withUserKeys = false;
       b.bankKeys.clear();
       return Edited(b, [](auto& i) { CutRecordTo(i, i.contactRecord, i.contactRecord + 100); });
     }},
    {"bank key record too short for its fields",
     [](BinaryFileBuilder& b) {
       return Edited(b, [](auto& i) {
         CutRecordTo(i, i.bankKeyRecords.back(), i.bankKeyRecords.back() + 250);
       });
     }},
    {"user key record without key block",
     [](BinaryFileBuilder& b) {
       b.bankKeys.clear();
       // The record keeps 97 bytes of value, and its length says so; what is missing is the key
       // block inside.
       return Edited(b, [](auto& i) { CutRecordTo(i, i.userKeysRecord, i.userKeysRecord + 100); });
     }},
    {"first block cut inside its private block",
     [](BinaryFileBuilder& b) {
       b.bankKeys.clear();
       return Edited(b, [](auto& i) { CutRecordTo(i, i.userKeysRecord, i.firstKeyBlock + 300); });
     }},
    {"second block past the file",
     [](BinaryFileBuilder& b) {
       // The length of the first block leads to the second, so 65520 bytes put its start far
       // behind the end of the file.
       b.userKeys[0].blockLength = 0xFFF0;
       return b.Build().bytes;
     }},
    {"E of 0",
     [](BinaryFileBuilder& b) {
       b.userKeys[0].encryptedLength = 0;
       return b.Build().bytes;
     }},
    {"E of 127",
     [](BinaryFileBuilder& b) {
       // 127 is not a multiple of 8, which encrypted data in 8-byte blocks must be.
       b.userKeys[0].encryptedLength = 127;
       return b.Build().bytes;
     }},
    {"E of 16",
     [](BinaryFileBuilder& b) {
       // A multiple of 8, but too short to hold a private block.
       b.userKeys[0].encryptedLength = 16;
       return b.Build().bytes;
     }},
    {"E past the file",
     [](BinaryFileBuilder& b) {
       // With the bank key records gone, nothing follows the second block whose bytes could be
       // read in its place. 936 is within the size limit, so the end of the file must stop it.
       b.bankKeys.clear();
       b.userKeys[1].encryptedLength = 936;
       return b.Build().bytes;
     }},
    {"E of the second block not a multiple of 8",
     [](BinaryFileBuilder& b) {
       // 121 is 15 * 8 + 1. The first block stays good, so the length check has to cover the
       // second block as well.
       b.userKeys[1].encryptedLength = 121;
       return b.Build().bytes;
     }},
    {"p outside the block",
     [](BinaryFileBuilder& b) {
       b.userKeys[0].primePOffset = 100;
       return b.Build().bytes;
     }},
    {"q offset far outside",
     [](BinaryFileBuilder& b) {
       b.userKeys[1].primeQOffset = 0xFFFF;
       return b.Build().bytes;
     }},
    {"p of 97 bytes",
     [](BinaryFileBuilder& b) {
       // The private block is enlarged to 200 bytes along with p, to give the longer prime room.
       // 97 bytes are 776 bits.
       b.userKeys[0].privateBlockSize = 200;
       b.userKeys[0].primePBits = 97 * 8;
       return b.Build().bytes;
     }},
    {"q bits 0xFFFF",
     [](BinaryFileBuilder& b) {
       // 65535 bits round up to 8192 bytes, far more than the 936 a private block may have.
       b.userKeys[1].primeQBits = 0xFFFF;
       return b.Build().bytes;
     }},
};

// Runs the table one row per test, so a failing row is reported alone and does not hide the
// others.
class BinaryDamaged : public testing::TestWithParam<DamagedCase> {};

TEST_P(BinaryDamaged, FailsAsDamagedFile) {
  BinaryFileBuilder builder;
  // The row may change the builder before building, so it runs before the passphrase is read
  // below. Opening with the right passphrase leaves the damage as the reason for the failure.
  const std::vector<std::uint8_t> file = GetParam().make(builder);
  EXPECT_EQ(LoadBinary(file, builder.passphrase).failure, fixture::Damaged());
}

INSTANTIATE_TEST_SUITE_P(Cases, BinaryDamaged, testing::ValuesIn(kDamagedCases),
                         fixture::RowName());

// A file the process cannot hold in memory fails as the system reports a
// lack of memory (HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY)). The largest
// file that passes the size check is half the address space: only a 32-bit
// process is sure to have no room for it, so elsewhere there is nothing to
// show. The file is sparse: one byte written at its end.
TEST(BinaryKeyFileTest, AFileTooLargeForMemoryFailsWithNotEnoughMemory) {
  if (sizeof(void*) != 4) GTEST_SKIP() << "a 64-bit process may find room for the file";
  const fixture::ScratchFile file({});
  {
    // The inner scope closes this handle before the key file opens the same path.
    const platform::OpenFile handle = file.Open();
    const std::uint8_t last = 0;
    std::size_t done = 0;
    // In a 32-bit process the offset is 2147483646, so the single byte there makes a file of
    // 2147483647 bytes, half of 4294967295 rounded down.
    ASSERT_EQ(handle->WriteAt(std::numeric_limits<std::size_t>::max() / 2 - 1, &last, 1, done), 0u);
  }
  BinaryKeyFile keys(file.Open(), SystemEnvironment());
  // User name and passphrase are mere fillers: reading the file fails before they matter.
  EXPECT_EQ(fixture::CatchFailure([&] { keys.Load(file.WidePath(), Wide(u"Meier"), Wide(u"x")); }),
            fixture::Failure(static_cast<HRESULT>(0x80070008)));
}

}  // namespace
