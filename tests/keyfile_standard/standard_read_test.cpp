// Reading standard key files that HBCI4Java wrote: every account a contact
// with its keys, signatures as HBCI4Java makes them, and damaged files,
// wrong passphrases and keys of another size refused with their errors.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixtures/loaded_key_file.h"
#include "fixtures/test_keys.h"
#include "standard_fixture.h"

using namespace vmzim;
using namespace vmzim::keyfile;

namespace standard_test {
namespace {

using fixture::CatchFailure;
using fixture::Failure;

const std::string kPath = "keys/standard.key";

// Puts the bytes at kPath and loads them from there, so a test can afterwards compare the stored
// file with what it put in. Callers declare files before the Loaded result, which makes the key
// file go first on destruction.
Loaded LoadBytes(platform::MemoryFiles& files, const Bytes& bytes,
                 const std::string& passphrase = kPassphrase) {
  files.SetBytes(kPath, bytes);
  return Load(files, kPath, passphrase);
}

std::string Text(const support::WideString& text) { return support::NarrowLowBytes(text); }

// Reads the selected contact's key, so call SelectContact first. The whole field is printed,
// leading zeros included: 96 bytes give 192 digits.
std::string ModulusHex(KeyFile& keys, KeyId keyId) {
  return fixture::HexText(keys.GetKey(keyId).modulus.data(), crypto::kRsaBytes);
}

TEST(StandardReadTest, EveryAccountIsAContactWithItsKeys) {
  platform::MemoryFiles files;
  Loaded loaded = LoadBytes(files, TwoAccountFile());
  ASSERT_EQ(loaded.failure, Failure());
  KeyFile& keys = *loaded.keys;
  // Contacts are counted from 1 in SelectContact but from 0 in CurrentContactIndex: index 0 here
  // is the contact that SelectContact(1) picks, and its row is kContacts[0].
  ASSERT_EQ(keys.ContactCount(), 2);
  EXPECT_EQ(keys.CurrentContactIndex(), 0) << "the first account is current, as in HBCI4Java";
  EXPECT_EQ(loaded.keys->Profile(), 2);

  const struct {
    const char* userId;
    const char* customerId;
    const char* signatureModulus;
    const char* signature;
    // Both accounts get the same bank keys, so the status must come from the account and not from
    // the key record: Active for Schmidt, Inactive for Meier.
    std::int32_t bankKeyStatus;  // the account's flag "bank keys checked"
  } kContacts[] = {
      {"Schmidt", "4711", kSchmidtSignatureModulusHex, kSchmidtSignatureHex, KeyStatus::Active},
      {"Meier", "0815", kMeierSignatureModulusHex, kMeierSignatureHex, KeyStatus::Inactive},
  };
  for (int n = 1; n <= 2; ++n) {
    const auto& expected = kContacts[n - 1];
    SCOPED_TRACE(expected.userId);
    keys.SelectContact(n);
    EXPECT_EQ(Text(keys.GetUserID()), expected.userId);
    EXPECT_EQ(Text(keys.GetCustomerID()), expected.customerId);
    EXPECT_EQ(Text(keys.GetCountryCode()), "280");
    EXPECT_EQ(Text(keys.GetBankCode()), "10020030");
    EXPECT_EQ(Text(keys.GetBankUserID()), "BANK7");
    EXPECT_EQ(Text(keys.GetCommunicationsService()), "2");
    EXPECT_EQ(Text(keys.GetCommunicationsAddress()), "hbci.example.com");
    EXPECT_EQ(ModulusHex(keys, kUserSignatureKey), expected.signatureModulus);
    // Signing needs the private exponent, so a match shows that the private part was decrypted
    // correctly, which the modulus check alone can't show.
    EXPECT_EQ(SignatureHex(keys), expected.signature);
    for (const KeyId keyId : {kUserSignatureKey, kUserCipherKey}) {
      const crypto::RsaKeyRecord key = keys.GetKey(keyId);
      EXPECT_EQ(key.status, KeyStatus::Active) << keyId;
      // User keys are 1/1 and bank keys 3/4. In this file the bank's moduli equal Schmidt's own,
      // so for Schmidt these numbers are what tells a bank key from a user key.
      EXPECT_EQ(key.keyNumber, 1) << keyId;
      EXPECT_EQ(key.keyVersion, 1) << keyId;
    }
    // One bank's keys serve every account of that bank: the first bank-key
    // records of its country and bank code.
    for (const KeyId keyId : {kBankSignatureKey, kBankCipherKey}) {
      const crypto::RsaKeyRecord key = keys.GetKey(keyId);
      EXPECT_EQ(key.status, expected.bankKeyStatus) << keyId;
      EXPECT_EQ(key.keyNumber, 3) << keyId;
      EXPECT_EQ(key.keyVersion, 4) << keyId;
      // The exponent is right-aligned in 96 bytes, or 192 hex digits. Skipping 186 leaves the last
      // three bytes, 010001, which is 65537; the digits before them are not compared.
      EXPECT_EQ(fixture::HexText(key.exponent.data(), crypto::kRsaBytes).substr(186), "010001");
    }
    EXPECT_EQ(ModulusHex(keys, kBankSignatureKey), kSchmidtSignatureModulusHex);
    EXPECT_EQ(ModulusHex(keys, kBankCipherKey), kSchmidtCipherModulusHex);
    // The files hold no pending replacement keys, and asking for one yields an empty record
    // instead of an error.
    EXPECT_TRUE(keys.GetKey(kNewUserSignatureKey).IsEmpty());
    EXPECT_TRUE(keys.GetKey(kNewUserCipherKey).IsEmpty());
  }
}

TEST(StandardReadTest, AnRdh10HeaderUsesSha256AndOpensTheSame) {
  platform::MemoryFiles files;
  Loaded loaded = LoadBytes(files, Rdh10File());
  ASSERT_EQ(loaded.failure, Failure());
  EXPECT_EQ(loaded.keys->Profile(), 10);
  // The RDH-10 file holds Schmidt's same key, so the signature must equal the one from the RDH-2
  // file although the header differs.
  EXPECT_EQ(SignatureHex(*loaded.keys), kSchmidtSignatureHex);
}

// Top-level records of a file: offset, tag, data length.
struct Record {
  // Position of the tag; the data starts 4 bytes later, after the two-byte tag and the two-byte
  // length.
  std::size_t offset;
  std::uint16_t tag;
  // Counts the data alone, without the 4 bytes in front of it.
  std::size_t length;
};
// Walks the top level only and doesn't enter an account's nested records. Tag and length are
// little-endian. The header has length 26, so the next record starts at 0 + 4 + 26 = 30, which is
// kFirstAccount. A length reaching past the end is still listed and ends the walk, so take offsets
// before damaging lengths.
std::vector<Record> Records(const Bytes& bytes) {
  std::vector<Record> records;
  for (std::size_t at = 0; at + 4 <= bytes.size();) {
    const Record r{at, static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8),
                   static_cast<std::size_t>(bytes[at + 2] | bytes[at + 3] << 8)};
    records.push_back(r);
    at += 4 + r.length;
  }
  return records;
}
// Rewrites only the length field and moves no data: 237 is stored as ED 00. After a change without
// matching bytes, a reader looks for the next record in the wrong place, which several rows rely
// on. The field holds at most 0xFFFF.
void SetLength(Bytes& bytes, std::size_t at, std::size_t length) {
  bytes[at + 2] = static_cast<std::uint8_t>(length & 0xFF);
  bytes[at + 3] = static_cast<std::uint8_t>(length >> 8);
}

// In the two-account file: the header (30 bytes), then the first account,
// whose bank-data record (4 + 237 bytes) comes before its first user key.
constexpr std::size_t kFirstAccount = 30;
// An account is itself a record with records inside, so its first nested record starts right after
// its own 4 bytes, at 34.
constexpr std::size_t kBankData = kFirstAccount + 4;
// Offset of the record's tag, 34 + 4 + 237 = 275; rows add another 4 to reach the key's data.
constexpr std::size_t kFirstUserKey = kBankData + 4 + 237;

struct DamageCase {
  const char* name;
  // Edits a fresh copy of the two-account file in place; it may also change the size.
  std::function<void(Bytes&)> damage;
  Failure expected;
};

class StandardDamageTest : public testing::TestWithParam<DamageCase> {};

TEST_P(StandardDamageTest, IsRefusedWithItsError) {
  Bytes bytes = TwoAccountFile();
  GetParam().damage(bytes);
  platform::MemoryFiles files;
  EXPECT_EQ(LoadBytes(files, bytes).failure, GetParam().expected);
  // Compares with the damaged bytes, not the original ones: a refused file must be neither
  // repaired nor rewritten.
  EXPECT_EQ(files.GetBytes(kPath), bytes) << "reading changes nothing";
}

const Failure kDamaged = fixture::Damaged();

// Each row breaks one thing and, where it can, keeps the rest consistent, so that the intended
// check is the one that refuses the file. All rows use the right passphrase. The header's data
// fills offsets 4 to 29, so the iteration count at 26 to 29 is its last field.
INSTANTIATE_TEST_SUITE_P(
    Rows, StandardDamageTest,
    testing::Values(
        DamageCase{"cut inside the header", [](Bytes& b) { b.resize(20); }, kDamaged},
        DamageCase{"cut inside a user key", [](Bytes& b) { b.resize(kFirstUserKey + 40); },
                   kDamaged},
        DamageCase{"without its MAC", [](Bytes& b) { b.resize(Records(b).back().offset); },
                   kDamaged},
        DamageCase{"MAC cut short", [](Bytes& b) { b.pop_back(); }, kDamaged},
        DamageCase{"last record longer than the file",
                   [](Bytes& b) {
                     // The MAC is the last top-level record, so one more byte of length already
                     // reaches past the end of the file.
                     const Record mac = Records(b).back();
                     SetLength(b, mac.offset, mac.length + 1);
                   },
                   kDamaged},
        DamageCase{"account longer than the file",
                   [](Bytes& b) { SetLength(b, kFirstAccount, 0xFFFF); }, kDamaged},
        DamageCase{"exponent length past its record",
                   [](Bytes& b) {
                     // Sets the length to 0x7FFF, or 32767. Key data has 8 fixed bytes ending in
                     // this length, then 3 exponent bytes, a 2-byte length, 96 modulus bytes,
                     // another 2-byte length and the private part. The private-part row below
                     // follows the same layout to offset 400.
                     b[kFirstUserKey + 4 + 6] = 0xFF;
                     b[kFirstUserKey + 4 + 7] = 0x7F;
                   },
                   kDamaged},
        DamageCase{"unknown tag",
                   [](Bytes& b) {
                     // The record before the MAC is the date. Only the low byte of its tag changes
                     // and its length stays, so the walk still reaches the MAC.
                     const Record date = Records(b)[Records(b).size() - 2];
                     b[date.offset] = 0x44;
                   },
                   kDamaged},
        DamageCase{"header of 27 bytes",
                   [](Bytes& b) {
                     // The extra byte goes directly behind the 26 data bytes and the length grows
                     // with it, so the following records stay aligned and only the header's size
                     // is wrong.
                     b.insert(b.begin() + 30, 0);
                     SetLength(b, 0, 27);
                   },
                   kDamaged},
        DamageCase{"RDH-10 header of profile 11",
                   [](Bytes& b) {
                     // Inserts the profile as a little-endian 16-bit number in front of the header
                     // data; 26 + 2 gives the length 28.
                     b.insert(b.begin() + 4, {11, 0});
                     SetLength(b, 0, 28);
                   },
                   kDamaged},
        DamageCase{"an iteration count of 2^32 - 1",
                   [](Bytes& b) { std::fill(b.begin() + 26, b.begin() + 30, 0xFF); }, kDamaged},
        DamageCase{"a record after the MAC",
                   [](Bytes& b) {
                     const Record date = Records(b)[Records(b).size() - 2];
                     b.insert(b.end(), b.begin() + static_cast<std::ptrdiff_t>(date.offset),
                              b.begin() + static_cast<std::ptrdiff_t>(date.offset + 18));
                   },
                   kDamaged},
        DamageCase{"key type 5", [](Bytes& b) { b[kFirstUserKey + 4 + 1] = 5; }, kDamaged},
        DamageCase{"bank-data record of 236 bytes", [](Bytes& b) { SetLength(b, kBankData, 236); },
                   kDamaged},
        // The passphrase opens the private parts, so a MAC that fails shows
        // a changed file, not a wrong passphrase.
        DamageCase{"a changed bank code", [](Bytes& b) { b[kBankData + 4 + 3] = '9'; }, kDamaged},
        DamageCase{"a changed MAC", [](Bytes& b) { b.back() ^= 1; }, kDamaged},
        DamageCase{"a changed private part",
                   [](Bytes& b) { b[kFirstUserKey + 4 + 8 + 3 + 2 + 96 + 2 + 10] ^= 1; },
                   kDamaged}),
    fixture::RowName());

// The passphrase differs only in the case of one letter. It must be judged before the MAC: even
// with a changed MAC the answer is a wrong passphrase, while the same change under the right
// passphrase counts as damage in the rows above.
TEST(StandardReadTest, AWrongPassphraseIsToldFromADamagedFile) {
  const struct {
    const char* what;
    bool changeMac;
  } kCases[] = {{"intact file", false}, {"changed MAC too", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = TwoAccountFile();
    if (c.changeMac) bytes.back() ^= 1;
    platform::MemoryFiles files;
    EXPECT_EQ(LoadBytes(files, bytes, "ascii-Pass").failure, fixture::WrongPassphrase());
  }
}

// An RDH-2 medium of 2048-bit keys: refused before any key is used.
TEST(StandardReadTest, KeysOfAnotherSizeAreRefusedClearly) {
  platform::MemoryFiles files;
  const Bytes bytes = LargeKeyFile();
  Loaded loaded = LoadBytes(files, bytes);
  // The file is intact, so it gets an error of its own and not the one for damage: its 2048-bit
  // keys take 256 bytes where a key record has room for 96.
  EXPECT_EQ(loaded.failure, Failure(E_NOTIMPL, -1)) << "an English diagnostic";
  EXPECT_EQ(files.GetBytes(kPath), bytes);
}

}  // namespace
}  // namespace standard_test
