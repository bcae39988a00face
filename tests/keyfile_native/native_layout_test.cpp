// The native layout byte for byte: what a new file holds, where each field
// lies, how numbers, statuses and exponents are stored, and what Load
// rewrites.
#include <gtest/gtest.h>

#include <cstring>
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

using fixture::Failure;
using namespace native_layout;

// One byte for each character and no closing zero, so a text that fills its field compares equal
// to the stored bytes.
std::vector<std::uint8_t> Ascii(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::uint8_t> Hex(const char* hex) { return fixture::HexBytes(hex); }

TEST_F(NativeFileTest, NewFileIsTheMagicAndZeroBytes) {
  CreateEmptyFile();
  // Everything after the eight letters of the magic is expected to be zero, up to the full file
  // size.
  std::vector<std::uint8_t> expected(kFileBytes, 0);
  std::memcpy(expected.data(), "VMRDH210", 8);
  EXPECT_EQ(Bytes(), expected);

  // The file from the first call still exists, so the second call has to fail. This is why the
  // loops in later tests remove the file before they call Create again.
  EXPECT_EQ(fixture::CatchFailure([&] { CreateEmptyFile(); }), Failure(E_FAIL));
  EXPECT_EQ(Bytes(), expected) << "an existing file stays untouched";
}

// With every slot Empty there is no encrypted exponent that could contradict the passphrase, so an
// arbitrary one is accepted. Loading still writes: it turns the zeroed slot heads into their
// canonical form.
TEST_F(NativeFileTest, NewFileLoadsEmptyWithAnyPassphraseAndGetsCanonicalSlots) {
  CreateEmptyFile();
  std::unique_ptr<NativeKeyFile> file = Open(Wide(u"whatever"));
  EXPECT_EQ(file->GetStatus(), 0);
  for (std::size_t i = 0; i < kContactFieldCount; ++i) {
    EXPECT_TRUE(file->GetField(static_cast<ContactField>(i)).IsNull()) << "field " << i;
  }
  // The type letter follows the use of the key, not its owner: S for the three signature keys and
  // V for the three cipher keys.
  const struct {
    KeyId keyId;
    std::uint8_t type;
  } kSlots[] = {{kUserSignatureKey, 'S'}, {kUserCipherKey, 'V'},    {kNewUserSignatureKey, 'S'},
                {kNewUserCipherKey, 'V'}, {kBankSignatureKey, 'S'}, {kBankCipherKey, 'V'}};
  for (const auto& slot : kSlots) {
    EXPECT_EQ(file->GetKey(slot.keyId).status, KeyStatus::Empty) << slot.keyId;
  }
  file.reset();
  for (const auto& slot : kSlots) {
    const std::size_t at = SlotOffset(slot.keyId);
    // The head of a slot is one status byte, one type letter, three bytes of key number and three
    // of key version. Number 0 is written as the digit '0' followed by two zero bytes, where the
    // new file had three zero bytes.
    EXPECT_EQ(Range(at, 8), (std::vector<std::uint8_t>{0, slot.type, '0', 0, 0, '0', 0, 0}))
        << slot.keyId;
    // The 192 bytes after the head are the modulus and the exponent, 96 bytes each; rewriting an
    // Empty slot leaves them zero.
    EXPECT_EQ(Range(at + 8, 192), std::vector<std::uint8_t>(192, 0)) << slot.keyId;
  }
}

// One text field: what is put, where its bytes must lie and what a later load returns. The text
// put and the text read differ where the field cuts characters or drops their high bytes.
struct TextCase {
  const char* what;
  ContactField field;
  std::u16string_view text;
  std::size_t offset;
  std::vector<std::uint8_t> stored;  // the field's bytes, zero-filled after
  std::u16string_view readBack;
};

TEST_F(NativeFileTest, TextFieldsAreStoredAtTheirPlacesAndWidths) {
  // Kept in a variable of its own because the table below holds views into it. The field takes 30
  // characters, so the final X is lost.
  const std::u16string bank31 = u"123456789012345678901234567890X";
  // The offsets follow from the widths: the country code at 9 takes 3 bytes, so the bank code
  // starts at 12, and with 30 bytes it ends where the user ID starts, at 42. In the address each
  // character keeps only its low byte, so U+0141 is stored as 0x41 and comes back as A.
  const TextCase kCases[] = {
      {"country code fills its field", ContactField::CountryCode, u"280", 9, Ascii("280"), u"280"},
      {"31 characters in 30", ContactField::BankCode, bank31, 12,
       Ascii(std::string(bank31.begin(), bank31.end() - 1)),
       std::u16string_view(bank31).substr(0, 30)},
      {"user ID", ContactField::UserID, u"USER1", 42, Ascii("USER1"), u"USER1"},
      {"customer ID", ContactField::CustomerID, u"CUST", 72, Ascii("CUST"), u"CUST"},
      {"bank user ID", ContactField::BankUserID, u"BANK", 102, Ascii("BANK"), u"BANK"},
      {"service in 2", ContactField::CommunicationsService, u"123", 132, Ascii("12"), u"12"},
      {"address, low bytes",
       ContactField::CommunicationsAddress,
       u"h\u00E4\u0141",
       134,
       {'h', 0xE4, 0x41},
       u"h\u00E4A"},
      {"suffix", ContactField::CommunicationsAddressSuffix, u"443", 646, Ascii("443"), u"443"},
  };
  for (const TextCase& c : kCases) {
    {
      std::unique_ptr<NativeKeyFile> file = Create(WideString());
      file->PutField(c.field, Wide(c.text), true);
    }
    const std::size_t width = kTextFields[static_cast<std::size_t>(c.field)].width;
    // Padding the expectation to the full width also checks that no stray bytes follow the text.
    // The country code gets no padding, since its three characters fill the field.
    std::vector<std::uint8_t> expected = c.stored;
    expected.resize(width, 0);
    EXPECT_EQ(Range(c.offset, width), expected) << c.what;
    EXPECT_EQ(Open(WideString())->GetField(c.field).View(), c.readBack) << c.what;
    files_.RemoveFile(Path());
  }
}

// Trimming works from the end only: "AB  " becomes "AB", and a field of nothing but spaces reads
// as null. A zero byte between two letters and a leading space both stay.
TEST_F(NativeFileTest, TextFieldsLoseTrailingSpacesAndZerosOnly) {
  CreateEmptyFile();
  SetRange(12, Ascii("AB  "));  // BankCode
  SetRange(42, {'A', 0, 'B'});  // UserID
  SetRange(72, Ascii("   "));   // CustomerID
  SetRange(9, Ascii(" 28"));    // CountryCode
  std::unique_ptr<NativeKeyFile> file = Open(WideString());
  EXPECT_EQ(file->GetBankCode().View(), u"AB");
  // The length is given because the literal has a zero inside; without it the view would end after
  // the A.
  EXPECT_EQ(file->GetUserID().View(), std::u16string_view(u"A\0B", 3));
  EXPECT_TRUE(file->GetCustomerID().IsNull());
  EXPECT_EQ(file->GetCountryCode().View(), u" 28");
}

// The byte is read as a signed number, so 0xFF gives -1 and 0x80 gives -128. The user slots are
// Empty here, so Load does not raise the stored value to 2.
TEST_F(NativeFileTest, StatusIsOneSignedByte) {
  const struct {
    std::uint8_t stored;
    std::int32_t read;
  } kRows[] = {{0xFF, -1}, {0x80, -128}, {0x7F, 127}, {0x02, 2}};
  CreateEmptyFile();
  for (const auto& row : kRows) {
    SetByte(kStatusOffset, row.stored);
    EXPECT_EQ(Open(WideString())->GetStatus(), row.read) << int{row.stored};
    EXPECT_EQ(Byte(kStatusOffset), row.stored) << "written back unchanged";
  }

  // 300 is 0x12C; only the low byte 0x2C is stored, and it reads back as 44.
  Open(WideString())->PutStatus(300, true);
  EXPECT_EQ(Byte(kStatusOffset), 0x2C);
  EXPECT_EQ(Open(WideString())->GetStatus(), 44);

  // The contact block carries the status byte too.
  {
    std::unique_ptr<NativeKeyFile> file = Open(WideString());
    // The flag false leaves the new status in the object. It reaches the file only with the write
    // of the country code that follows.
    file->PutStatus(5, false);
    file->PutCountryCode(Wide(u"280"), true);
  }
  EXPECT_EQ(Byte(kStatusOffset), 5);
}

// Numbers are stored as text from the left, filled with zero bytes and cut after three characters,
// so 1000 is stored as "100" and reads back as 100. The second table covers what Load accepts in a
// damaged field and the form in which it writes the number back.
TEST_F(NativeFileTest, KeyNumbersAreThreeAsciiDigits) {
  const struct {
    std::int32_t number;
    std::vector<std::uint8_t> stored;
    std::int32_t readBack;
  } kWritten[] = {{12, {0x31, 0x32, 0}, 12},
                  {1000, {0x31, 0x30, 0x30}, 100},
                  {0, {0x30, 0, 0}, 0},
                  {999, {0x39, 0x39, 0x39}, 999}};
  for (const auto& row : kWritten) {
    {
      std::unique_ptr<NativeKeyFile> file = Create(WideString());
      // The same number goes in as key number and as version, so one row checks both fields.
      file->PutKey(TestKeyRecord(4, KeyStatus::Active, row.number, row.number), kBankSignatureKey,
                   true);
    }
    const std::size_t slot = SlotOffset(kBankSignatureKey);
    EXPECT_EQ(Range(slot + kSlotKeyNumber, 3), row.stored) << row.number;
    EXPECT_EQ(Range(slot + kSlotKeyVersion, 3), row.stored) << row.number;
    const RsaKeyRecord key = Open(WideString())->GetKey(kBankSignatureKey);
    EXPECT_EQ(key.keyNumber, row.readBack);
    EXPECT_EQ(key.keyVersion, row.readBack);
    files_.RemoveFile(Path());
  }

  // Each character counts as its code minus 0x30 without a range check: 0x41 gives 17, which is
  // then written back as the two digits "17".
  const struct {
    std::vector<std::uint8_t> field;
    std::int32_t read;
    std::vector<std::uint8_t> rewritten;
  } kRead[] = {
      {{0x31, 0, 0}, 1, {0x31, 0, 0}},
      {{0x20, 0x37, 0}, 7, {0x37, 0, 0}},     // leading spaces skipped
      {{0x37, 0x20, 0x38}, 7, {0x37, 0, 0}},  // a space ends the number
      {{0x31, 0, 0x32}, 1, {0x31, 0, 0}},     // so does a zero byte
      {{0x41, 0, 0}, 17, {0x31, 0x37, 0}},    // no check that it is a digit
  };
  // The slot stays Empty throughout, which shows that its number is parsed and rewritten whatever
  // the status.
  CreateEmptyFile();
  const std::size_t number = SlotOffset(kBankCipherKey) + kSlotKeyNumber;
  for (const auto& row : kRead) {
    SetRange(number, row.field);
    EXPECT_EQ(Open(WideString())->GetKey(kBankCipherKey).keyNumber, row.read);
    EXPECT_EQ(Range(number, 3), row.rewritten);
  }
}

// RIPEMD-160("Geheim") = a7f0f56a9823f626bba819ae420d0c7fe55536df (openssl
// dgst -rmd160), so the file key is f56a9823f626bba8 ae420d0c7fe55536, and
// `openssl enc -des-ede-cbc -K <key> -iv 0 -nopad` of test key 0's private
// exponent gives:
constexpr char kEncryptedExponentOfKey0[] =
    "A292A03CF9FA9C63D3FF0CF9D3115972177B2AE607860436AE4BBE88CE026E98"
    "1442C63D76CE40FEB3301F1263E84637ABE0FB088D05F6FE3BF4F28905DE7848"
    "C7BCE5F3C2A8720AADAD70073D36293AE778DB2C9AA149AD53E349E283BB42D2";

// Compares with a result computed by another program, so a mistake made alike in encrypting and
// decrypting would still show. Only the exponent of a user key is encrypted; its modulus lies in
// the file as it is.
TEST_F(NativeFileTest, UserExponentsAreEncryptedUnlessEmptyBankExponentsNever) {
  WriteFullFile(Wide(u"Geheim"));
  const std::size_t cipher = SlotOffset(kUserCipherKey);
  EXPECT_EQ(Range(cipher, 8), (std::vector<std::uint8_t>{16, 'V', '1', 0, 0, '2', 0, 0}));
  EXPECT_EQ(Range(cipher + kSlotModulus, 96), Hex(fixture::TestKey(0).modulusHex));
  EXPECT_EQ(Range(cipher + kSlotExponent, 96), Hex(kEncryptedExponentOfKey0));

  const std::size_t inactive = SlotOffset(kNewUserCipherKey);
  EXPECT_EQ(Byte(inactive), kStoredInactive);
  // Only shows that the inactive key's exponent is not stored in plain form; the exact encrypted
  // bytes are checked for test key 0 above.
  EXPECT_NE(Range(inactive + kSlotExponent, 96), Hex(fixture::TestKey(2).exponentHex));

  const std::size_t bankCipher = SlotOffset(kBankCipherKey);
  // An Inactive key is stored with status 7 and an Active one with 16, in bank slots as in user
  // slots.
  EXPECT_EQ(Range(bankCipher, 2), (std::vector<std::uint8_t>{7, 'V'}));
  const RsaBlock publicExponent = fixture::PublicExponentBlock();
  EXPECT_EQ(Range(bankCipher + kSlotExponent, 96),
            std::vector<std::uint8_t>(publicExponent.begin(), publicExponent.end()));
  EXPECT_EQ(Range(SlotOffset(kBankSignatureKey), 2), (std::vector<std::uint8_t>{16, 'S'}));

  // An Empty user slot keeps its exponent bytes as they are.
  {
    std::unique_ptr<NativeKeyFile> file = Open(Wide(u"Geheim"));
    // The record is Empty but still carries the exponent of test key 2, so the slot shows whether
    // those bytes were encrypted. They are found unencrypted.
    file->PutKey(TestKeyRecord(2, KeyStatus::Empty, 0, 0), kNewUserCipherKey, true);
  }
  EXPECT_EQ(Byte(inactive), kStoredEmpty);
  EXPECT_EQ(Range(inactive + kSlotExponent, 96), Hex(fixture::TestKey(2).exponentHex));
}

TEST_F(NativeFileTest, EverythingReadsBackAsWritten) {
  WriteFullFile(Wide(u"Geheim"));
  std::unique_ptr<NativeKeyFile> file = Open(Wide(u"Geheim"));
  EXPECT_EQ(file->GetStatus(), 2);
  EXPECT_EQ(file->GetCountryCode().View(), u"280");
  EXPECT_EQ(file->GetBankCode().View(), u"12030000");
  EXPECT_EQ(file->GetUserID().View(), u"USER1");
  EXPECT_EQ(file->GetCustomerID().View(), u"CUSTOMER1");
  EXPECT_EQ(file->GetBankUserID().View(), u"BANK1");
  EXPECT_EQ(file->GetCommunicationsService().View(), u"2");
  EXPECT_EQ(file->GetCommunicationsAddress().View(), u"hbci.example.com");
  EXPECT_EQ(file->GetCommunicationsAddressSuffix().View(), u"443");
  const struct {
    KeyId keyId;
    std::size_t testKey;
    std::int32_t status, number, version;
  } kKeys[] = {{kUserCipherKey, 0, KeyStatus::Active, 1, 2},
               {kUserSignatureKey, 1, KeyStatus::Active, 3, 4},
               {kNewUserCipherKey, 2, KeyStatus::Inactive, 5, 6},
               {kNewUserSignatureKey, 3, KeyStatus::Inactive, 7, 8}};
  for (const auto& k : kKeys) {
    const RsaKeyRecord key = file->GetKey(k.keyId);
    // The record is built again from the test key and compared field by field, so the exponent
    // must come back decrypted to its original value.
    const RsaKeyRecord expected = TestKeyRecord(k.testKey, k.status, k.number, k.version);
    EXPECT_EQ(key.status, expected.status) << k.keyId;
    EXPECT_EQ(key.keyNumber, expected.keyNumber) << k.keyId;
    EXPECT_EQ(key.keyVersion, expected.keyVersion) << k.keyId;
    EXPECT_EQ(key.modulus, expected.modulus) << k.keyId;
    EXPECT_EQ(key.exponent, expected.exponent) << k.keyId;
  }
  EXPECT_EQ(file->GetKey(kBankCipherKey).exponent, fixture::PublicExponentBlock());
  EXPECT_EQ(file->GetKey(kBankSignatureKey).keyVersion, 10);
}

// Damages what Load repairs (the file status, the six type letters and the spacing of a key
// number) and checks that it is put right both when the passphrase is wrong and when it is right.
TEST_F(NativeFileTest, LoadRewritesEverySlotAndRaisesTheStatusToTwo) {
  WriteFullFile(Wide(u"Geheim"));
  SetByte(kStatusOffset, 0);
  for (const KeyId keyId : {kUserCipherKey, kUserSignatureKey, kBankCipherKey, kBankSignatureKey,
                            kNewUserCipherKey, kNewUserSignatureKey}) {
    SetByte(SlotOffset(keyId) + kSlotType, 0);
  }
  SetRange(SlotOffset(kUserCipherKey) + kSlotKeyNumber, {' ', '1', ' '});
  // Taken after the damage but before the failing load, to show that this load neither decrypts
  // the stored exponent nor encrypts it a second time.
  const std::vector<std::uint8_t> encrypted = Range(SlotOffset(kUserCipherKey) + kSlotExponent, 96);

  // A wrong passphrase fails only after the slots were rewritten and the
  // status raised, and the encrypted exponents come back unchanged.
  EXPECT_EQ(OpenFailure(Wide(u"falsch")), fixture::WrongPassphrase());
  EXPECT_EQ(Byte(kStatusOffset), 2);
  EXPECT_EQ(Range(SlotOffset(kUserCipherKey), 3), (std::vector<std::uint8_t>{16, 'V', '1'}));
  EXPECT_EQ(Byte(SlotOffset(kBankSignatureKey) + kSlotType), 'S');
  EXPECT_EQ(Range(SlotOffset(kUserCipherKey) + kSlotExponent, 96), encrypted);

  // The failed load has already raised the status to 2, so it is set back to 0; otherwise the
  // check of the successful load would prove nothing.
  SetByte(kStatusOffset, 0);
  EXPECT_EQ(Open(Wide(u"Geheim"))->GetStatus(), 2);
  EXPECT_EQ(Byte(kStatusOffset), 2);

  // Not raised unless both user keys are Active.
  Open(Wide(u"Geheim"))
      ->PutKey(TestKeyRecord(1, KeyStatus::Inactive, 3, 4), kUserSignatureKey, true);
  // The stored status is still 2 from the load before, so it has to be cleared to show that Load
  // leaves 0 alone when one user key is Inactive.
  SetByte(kStatusOffset, 0);
  EXPECT_EQ(Open(Wide(u"Geheim"))->GetStatus(), 0);
}

// A record may carry a status the layout has no value for, here 5. The key is not lost: it is
// stored as Inactive, and its exponent decrypts to the original.
TEST_F(NativeFileTest, StatusesOutsideTheLayoutAreStoredAsInactive) {
  {
    std::unique_ptr<NativeKeyFile> file = Create(Wide(u"Geheim"));
    file->PutKey(TestKeyRecord(1, 5, 1, 1), kUserSignatureKey, true);  // as an INI file may hold
  }
  EXPECT_EQ(Byte(SlotOffset(kUserSignatureKey)), kStoredInactive);
  const RsaKeyRecord key = Open(Wide(u"Geheim"))->GetKey(kUserSignatureKey);
  EXPECT_EQ(key.status, KeyStatus::Inactive);
  EXPECT_EQ(key.exponent, fixture::TestKey(1).PrivateExponent());
}

TEST_F(NativeFileTest, DamagedFilesFailWithTheirErrors) {
  WriteFullFile(Wide(u"Geheim"));
  const std::vector<std::uint8_t> intact = Bytes();
  // Each row sets one byte and then cuts the file to a size. The two short files write the V that
  // already starts the magic, so their length is their only damage. For the damaged exponent, byte
  // 40 of the encrypted value changes from 0xB3 to 0x55.
  const struct {
    const char* what;
    std::size_t size;
    std::size_t offset;
    std::uint8_t value;
    Failure expected;
  } kCases[] = {
      {"one byte short", kFileBytes - 1, 0, 'V', Failure(HresultFromWin32(win32::kReadFault))},
      {"only the magic", 8, 0, 'V', Failure(HresultFromWin32(win32::kReadFault))},
      {"slot status 5", kFileBytes, SlotOffset(kBankCipherKey), 5,
       fixture::Failure(E_FAIL, MessageId::UnsupportedFile)},
      {"slot status 0xFF", kFileBytes, SlotOffset(kNewUserSignatureKey), 0xFF,
       Failure(E_FAIL, MessageId::UnsupportedFile)},
      // The other user keys open: the passphrase is right, the key damaged.
      {"damaged exponent", kFileBytes, SlotOffset(kUserCipherKey) + kSlotExponent + 40, 0x55,
       fixture::Damaged()},
  };
  for (const auto& c : kCases) {
    // Starts again from the intact bytes, because the load in the round before may have rewritten
    // parts of the file.
    SetBytes(intact);
    SetByte(c.offset, c.value);
    Truncate(c.size);
    const std::vector<std::uint8_t> before = Bytes();
    EXPECT_EQ(OpenFailure(Wide(u"Geheim")), c.expected) << c.what;
    // Checked for the short files only: they fail before Load writes anything, while a file of
    // full size may have had its slots rewritten before the error.
    if (c.size < kFileBytes) {
      EXPECT_EQ(Bytes(), before) << c.what << ": nothing written";
    }
  }
}

TEST_F(NativeFileTest, ClosedFileFailsWritesWithInvalidHandle) {
  // Without an open file behind it the object can still be built; the error comes with the first
  // access, the same for writing the status, writing a contact field and loading.
  std::unique_ptr<NativeKeyFile> file = std::make_unique<NativeKeyFile>(nullptr, Env());
  const Failure invalidHandle(HresultFromWin32(win32::kInvalidHandle));
  EXPECT_EQ(fixture::CatchFailure([&] { file->WriteStatus(); }), invalidHandle);
  EXPECT_EQ(fixture::CatchFailure([&] { file->PutCountryCode(Wide(u"280"), true); }),
            invalidHandle);
  EXPECT_EQ(fixture::CatchFailure([&] { file->Load(WideString(), WideString(), WideString()); }),
            invalidHandle);
}

}  // namespace
}  // namespace native_test
