/*
 * Loads PSID key files, built in memory or taken from a golden file, and checks the contacts, keys
 * and failures that come out. A good file begins with a 20-byte digest, followed by named entries:
 * salt, chain, check, then numbered key entries whose decrypted content holds an HBCI segment.
 * PsidFileBuilder makes such a file; a test changes its keys, its entry list or its final bytes,
 * depending on the layer to be reached, and LoadPsid feeds the result to PsidKeyFile. Changed
 * bytes need a new digest, or the load stops there instead of at the change under test.
 */
#include "keyfile/psid_key_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/failure.h"
#include "fixtures/golden_files.h"
#include "fixtures/loaded_key_file.h"
#include "fixtures/psid_fixture.h"
#include "fixtures/scratch_file.h"
#include "fixtures/test_keys.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;
using namespace vmzim::keyfile;

namespace {

using fixture::Failure;
using fixture::PsidBankKey;
using fixture::PsidEntry;
using fixture::PsidFileBuilder;
using fixture::PsidKey;
using fixture::PsidUserKey;
using fixture::TestKey;

using LoadResult = fixture::LoadedKeyFile<PsidKeyFile>;

LoadResult LoadPsid(const std::vector<std::uint8_t>& bytes, const WideString& userName,
                    const WideString& passphrase) {
  return fixture::LoadKeyFile<PsidKeyFile>(bytes, userName, passphrase);
}

LoadResult LoadPsid(const std::vector<std::uint8_t>& bytes, const std::string& userName,
                    const std::string& passphrase) {
  return LoadPsid(bytes, WidenLatin1(userName), WidenLatin1(passphrase));
}

LoadResult LoadPsid(const PsidFileBuilder& builder) {
  return LoadPsid(builder.Build(), builder.userName, builder.passphrase);
}

std::string Narrow(const WideString& s) { return NarrowLowBytes(s); }

// A contact's texts and which keys it holds, for compact expectations.
struct ContactView {
  // Expectations fill these fields by position, so their order must stay that of ViewContact: the
  // texts first, then the user's signature and cipher key, then the bank's. Swapping two flags
  // would still compile and quietly change what the tests claim.
  std::string countryCode, bankCode, userId, bankUserId;
  bool userSignature, userCipher, bankSignature, bankCipher;
  friend bool operator==(const ContactView&, const ContactView&) = default;
  friend std::ostream& operator<<(std::ostream& out, const ContactView& c) {
    return out << "{" << c.countryCode << " " << c.bankCode << " user=" << c.userId
               << " bankUser=" << c.bankUserId << " keys " << c.userSignature << c.userCipher
               << c.bankSignature << c.bankCipher << "}";
  }
};

// Contacts count from 1. The contact stays selected afterwards, and several tests rely on that
// when they call GetKey right after viewing one.
ContactView ViewContact(PsidKeyFile& keys, std::int32_t n) {
  keys.SelectContact(n);
  auto present = [&](KeyId id) { return !keys.GetKey(id).IsEmpty(); };
  return {Narrow(keys.GetCountryCode()), Narrow(keys.GetBankCode()), Narrow(keys.GetUserID()),
          Narrow(keys.GetBankUserID()),  present(kUserSignatureKey), present(kUserCipherKey),
          present(kBankSignatureKey),    present(kBankCipherKey)};
}

// Entry index of a key in Entries(): B~1, B~3, B~2, X~1, ...
constexpr std::size_t kFirstKeyEntry = 3;

// keys[0] is the user's signature key and keys[1] the user's cipher key. The four numbers differ
// so that a swapped number, version or key shows up; damaged-file rows also search the segment for
// the 2 and 3 set here.
PsidFileBuilder OneBankBuilder() {
  PsidFileBuilder builder = PsidFileBuilder::WithUserAndBankKeys();
  builder.keys[0].keyNumber = 2;
  builder.keys[0].keyVersion = 3;
  builder.keys[1].keyNumber = 4;
  builder.keys[1].keyVersion = 5;
  return builder;
}

TEST(PsidKeyFile, LoadsUserAndBankKeysOfOneContact) {
  LoadResult loaded = LoadPsid(OneBankBuilder());
  ASSERT_EQ(loaded.failure, Failure());
  PsidKeyFile& keys = *loaded.keys;
  EXPECT_EQ(keys.ContactCount(), 1);
  EXPECT_EQ(ViewContact(keys, 1),
            (ContactView{"280", "10020030", "kunde1", "bank1", true, true, true, true}));

  const RsaKeyRecord signature = keys.GetKey(kUserSignatureKey);
  EXPECT_EQ(signature.status, KeyStatus::Active);
  EXPECT_EQ(signature.keyNumber, 2);
  EXPECT_EQ(signature.keyVersion, 3);
  // Test keys 0 to 3 stand for user signature, user cipher, bank signature and bank cipher key, so
  // a mix-up shows in the modulus.
  EXPECT_EQ(signature.modulus, TestKey(0).Modulus());
  EXPECT_EQ(signature.exponent, TestKey(0).PrivateExponent());

  const RsaKeyRecord cipher = keys.GetKey(kUserCipherKey);
  EXPECT_EQ(cipher.keyNumber, 4);
  EXPECT_EQ(cipher.keyVersion, 5);
  EXPECT_EQ(cipher.modulus, TestKey(1).Modulus());
  EXPECT_EQ(cipher.exponent, TestKey(1).PrivateExponent());

  // The bank's 3-byte exponent lands right-aligned in the zeroed field.
  const RsaKeyRecord bankCipher = keys.GetKey(kBankCipherKey);
  EXPECT_EQ(bankCipher.status, KeyStatus::Active);
  EXPECT_EQ(bankCipher.modulus, TestKey(3).Modulus());
  EXPECT_EQ(bankCipher.exponent, fixture::PublicExponentBlock());
  EXPECT_EQ(keys.GetKey(kBankSignatureKey).modulus, TestKey(2).Modulus());
  EXPECT_TRUE(keys.GetKey(kNewUserCipherKey).IsEmpty());
  // The file key comes from the passphrase, derived in the same way as for a native key file.
  EXPECT_EQ(keys.CopyFileKey(), DeriveNativeFileKey(Wide(u"Geheim-123")));
}

// A file made by an independent writer (see golden_files.h).
TEST(PsidKeyFile, ReadsTheGoldenFile) {
  // The login name "Schmidt" is separate from the user ID "Schmidt+1" in the segment, whose plus
  // sign is also a segment separator.
  LoadResult loaded = LoadPsid(fixture::GoldenPsidFile(), "Schmidt", "Golden-Pass");
  ASSERT_EQ(loaded.failure, Failure());
  PsidKeyFile& keys = *loaded.keys;
  ASSERT_EQ(keys.ContactCount(), 1);
  EXPECT_EQ(ViewContact(keys, 1),
            (ContactView{"280", "12345678", "Schmidt+1", "BANK7", true, false, false, true}));
  const RsaKeyRecord user = keys.GetKey(kUserSignatureKey);
  EXPECT_EQ(user.keyNumber, 7);
  EXPECT_EQ(user.keyVersion, 9);
  EXPECT_EQ(user.modulus, TestKey(0).Modulus());
  EXPECT_EQ(user.exponent, TestKey(0).PrivateExponent());
  const RsaKeyRecord bank = keys.GetKey(kBankCipherKey);
  EXPECT_EQ(bank.keyNumber, 2);
  EXPECT_EQ(bank.keyVersion, 1);
  EXPECT_EQ(bank.modulus, TestKey(3).Modulus());
  EXPECT_EQ(bank.exponent, fixture::PublicExponentBlock());
  EXPECT_EQ(LoadPsid(fixture::GoldenPsidFile(), "Schmidt", "Golden-Pas").failure,
            fixture::WrongPassphrase());
}

// Keys of two banks and three users: a bank key joins the contact of its
// bank that has no bank user ID yet; a user key of an unknown user makes a
// new contact; a contact without bank cipher key takes the bank keys of the
// first contact of its bank.
TEST(PsidKeyFile, SortsKeysIntoContactsAndSharesBankKeys) {
  PsidFileBuilder builder;
  // The two keys of kunde1 make contact 1, and both bankX keys join it. kunde2 makes contact 2,
  // where the bankY key goes because its bank code matches. kunde3 makes contact 3, which has no
  // bank cipher key and so takes both bank keys from contact 1, the first with code 10020030.
  builder.keys = {
      PsidUserKey('S', 0, "10020030", "kunde1"), PsidUserKey('V', 1, "10020030", "kunde1"),
      PsidBankKey('S', 2, "10020030", "bankX"),  PsidBankKey('V', 3, "10020030", "bankX"),
      PsidUserKey('S', 4, "55566677", "kunde2"), PsidBankKey('V', 5, "55566677", "bankY"),
      PsidUserKey('S', 1, "10020030", "kunde3"),
  };
  LoadResult loaded = LoadPsid(builder);
  ASSERT_EQ(loaded.failure, Failure());
  PsidKeyFile& keys = *loaded.keys;
  ASSERT_EQ(keys.ContactCount(), 3);
  // Must be read before ViewContact, which changes the selection.
  EXPECT_EQ(keys.CurrentContactIndex(), 2);  // the last contact

  EXPECT_EQ(ViewContact(keys, 1),
            (ContactView{"280", "10020030", "kunde1", "bankX", true, true, true, true}));
  EXPECT_EQ(ViewContact(keys, 2),
            (ContactView{"280", "55566677", "kunde2", "bankY", true, false, false, true}));
  EXPECT_EQ(ViewContact(keys, 3),
            (ContactView{"280", "10020030", "kunde3", "bankX", true, false, true, true}));
  keys.SelectContact(3);
  EXPECT_EQ(keys.GetKey(kBankCipherKey).modulus, TestKey(3).Modulus());
  EXPECT_EQ(keys.GetKey(kBankSignatureKey).modulus, TestKey(2).Modulus());
  EXPECT_EQ(keys.GetKey(kUserSignatureKey).modulus, TestKey(1).Modulus());
  keys.SelectContact(2);
  // Key 5 and not key 3: sharing does not cross bank codes.
  EXPECT_EQ(keys.GetKey(kBankCipherKey).modulus, TestKey(5).Modulus());
}

// Comparisons ignore the case of A-Z; a contact whose first bank match is
// itself keeps what it has.
TEST(PsidKeyFile, MatchesContactsWithoutCaseAndKeepsOwnBankSignatureKey) {
  PsidFileBuilder builder;
  PsidKey bankSignature = PsidBankKey('S', 2, "BLZ1", "BANKX");
  // The first key makes a contact from blz1 and Kunde1; the bank key and the user's second key
  // then match it despite their case, so one contact results. It lacks a bank cipher key, and the
  // search for its bank finds the contact itself: the signature key must survive that.
  builder.keys = {PsidUserKey('S', 0, "blz1", "Kunde1"), bankSignature,
                  PsidUserKey('V', 1, "BLZ1", "KUNDE1")};
  LoadResult loaded = LoadPsid(builder);
  ASSERT_EQ(loaded.failure, Failure());
  ASSERT_EQ(loaded.keys->ContactCount(), 1);
  // The texts of the last key stored win.
  EXPECT_EQ(ViewContact(*loaded.keys, 1),
            (ContactView{"280", "BLZ1", "KUNDE1", "BANKX", true, true, true, false}));
}

TEST(PsidKeyFile, ReadsEscapedAndBinaryElements) {
  PsidFileBuilder builder;
  PsidKey key = PsidUserKey('S', 0, "10020030", "a+b:c'd?e@f");
  builder.keys = {key};
  PsidKey binaryUser = PsidUserKey('V', 1);
  std::string segment = builder.KeySegment(binaryUser);
  // Replace the user ID by binary data that holds separators unescaped.
  const std::string plainUser = ":kunde1:";
  // x+y:z'?@ is eight bytes, as the length field says, and the colons on both sides keep the group
  // positions. If the default user were no longer kunde1, find would return npos and replace would
  // throw.
  segment.replace(segment.find(plainUser), plainUser.size(), ":@8@x+y:z'?@:");
  // A preset segment replaces the text that the builder would compose from the key's fields.
  binaryUser.segment = segment;
  builder.keys.push_back(binaryUser);
  LoadResult loaded = LoadPsid(builder);
  ASSERT_EQ(loaded.failure, Failure());
  ASSERT_EQ(loaded.keys->ContactCount(), 2);
  EXPECT_EQ(ViewContact(*loaded.keys, 1).userId, "a+b:c'd?e@f");
  EXPECT_EQ(ViewContact(*loaded.keys, 2).userId, "x+y:z'?@");
  EXPECT_EQ(loaded.keys->GetKey(kUserCipherKey).modulus, TestKey(1).Modulus());
}

TEST(PsidKeyFile, OpenSegmentAndEmptyExponent) {
  PsidFileBuilder builder;
  PsidKey open = PsidBankKey('V', 3);
  std::string segment = builder.KeySegment(open);
  segment.pop_back();  // no "'" at all passes the syntax check
  open.segment = segment;
  PsidKey noExponent = PsidBankKey('S', 2);
  // A key without an exponent still loads as active, with the exponent block all zero.
  noExponent.exponent.clear();
  builder.keys = {open, noExponent};
  LoadResult loaded = LoadPsid(builder);
  ASSERT_EQ(loaded.failure, Failure());
  EXPECT_EQ(loaded.keys->GetKey(kBankCipherKey).modulus, TestKey(3).Modulus());
  const RsaKeyRecord signature = loaded.keys->GetKey(kBankSignatureKey);
  EXPECT_EQ(signature.status, KeyStatus::Active);
  EXPECT_EQ(signature.exponent, RsaBlock{});
}

TEST(PsidKeyFile, ReadsKeyEntriesFromOneWithoutGaps) {
  PsidFileBuilder builder;
  builder.keys = {PsidUserKey('S', 0), PsidUserKey('V', 1), PsidBankKey('V', 3)};
  std::vector<PsidEntry> entries = builder.Entries();
  // Index 4 is the second key entry, 3 + 1. The lookup of key 2 finds nothing, which ends the
  // reading without a failure, though the bank key still stands in the file.
  entries.erase(entries.begin() + 4);  // X~2: X~3 is not read
  LoadResult loaded =
      LoadPsid(PsidFileBuilder::Serialize(entries), builder.userName, builder.passphrase);
  ASSERT_EQ(loaded.failure, Failure());
  EXPECT_FALSE(loaded.keys->GetKey(kUserSignatureKey).IsEmpty());
  EXPECT_TRUE(loaded.keys->GetKey(kUserCipherKey).IsEmpty());
  EXPECT_TRUE(loaded.keys->GetKey(kBankCipherKey).IsEmpty());
}

// Names match by prefix: the lookup of key 1 takes an earlier entry named
// for key 10.
TEST(PsidKeyFile, KeyNamesMatchByPrefix) {
  PsidFileBuilder builder;
  builder.keys = {PsidUserKey('S', 0), PsidUserKey('S', 4)};
  std::vector<PsidEntry> entries = builder.Entries();
  // The entry made from TestKey(4) is renamed from X~2 to X~10 and moved ahead of X~1. Lookup 1
  // takes it, lookup 2 finds nothing, and the entry with TestKey(0) is never read.
  entries[4].name = "PSID~RSAKEY|X~10";
  std::swap(entries[3], entries[4]);
  LoadResult loaded =
      LoadPsid(PsidFileBuilder::Serialize(entries), builder.userName, builder.passphrase);
  ASSERT_EQ(loaded.failure, Failure());
  EXPECT_EQ(loaded.keys->GetKey(kUserSignatureKey).modulus, TestKey(4).Modulus());
}

// Each lookup of key n takes the first entry in file order whose name
// begins with "PSID~RSAKEY|X~" and n, also an entry that an earlier lookup
// took. Rows: the names of the key entries in file order, entry i holding a
// key of user "kunde<i>" (so each key read makes a contact of its own,
// unless it is read twice), and the users of the contacts after the load
// (a file without keys has one empty contact).
TEST(PsidKeyFile, KeyLookupsTakeTheFirstEntryThatBeginsWithTheirName) {
  // In the second row lookup 1 stops at X~10 (kunde0), lookup 2 at X~2 (kunde2) and lookup 3 finds
  // nothing, so X~1 is never read. In the last row lookups 1 and 10 both stop at X~100: kunde0 is
  // stored twice in one contact, nine contacts remain, and kunde9 under X~1 is not reached.
  const struct {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::string> users;
  } kCases[] = {
      {"in order", {"X~1", "X~2"}, {"kunde0", "kunde1"}},
      {"key 10 before key 1", {"X~10", "X~1", "X~2"}, {"kunde0", "kunde2"}},
      {"key 12 before key 2", {"X~12", "X~2"}, {"kunde0", "kunde1"}},
      {"key 2 first", {"X~2", "X~1"}, {"kunde1", "kunde0"}},
      {"text after the number", {"X~1z", "X~2:3"}, {"kunde0", "kunde1"}},
      {"a leading zero names no key: no key is read", {"X~01", "X~2"}, {""}},
      {"no number", {"X~", "X~1"}, {"kunde1"}},
      {"keys 1 and 10 from one entry",
       {"X~100", "X~2", "X~3", "X~4", "X~5", "X~6", "X~7", "X~8", "X~9", "X~1"},
       {"kunde0", "kunde1", "kunde2", "kunde3", "kunde4", "kunde5", "kunde6", "kunde7",
        "kunde8"}},
  };
  for (const auto& c : kCases) {
    PsidFileBuilder builder;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      // The entries share one key pair; the user ID alone tells which entry was read.
      builder.keys.push_back(PsidUserKey('S', 0, "10020030", "kunde" + std::to_string(i)));
    }
    std::vector<PsidEntry> entries = builder.Entries();
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      entries[kFirstKeyEntry + i].name = "PSID~RSAKEY|" + c.names[i];
    }
    LoadResult loaded =
        LoadPsid(PsidFileBuilder::Serialize(entries), builder.userName, builder.passphrase);
    ASSERT_EQ(loaded.failure, Failure()) << c.what;
    std::vector<std::string> users;
    for (std::int32_t n = 1; n <= loaded.keys->ContactCount(); ++n) {
      users.push_back(ViewContact(*loaded.keys, n).userId);
      if (users.back().empty()) continue;  // the empty contact of a file without keys
      EXPECT_EQ(loaded.keys->GetKey(kUserSignatureKey).modulus, TestKey(0).Modulus())
          << c.what << ", contact " << n;
    }
    EXPECT_EQ(users, c.users) << c.what;
  }
}

// The walk over the entries ends at the last match: a bad entry after it
// counts only when a later lookup reaches it.
TEST(PsidKeyFile, EntriesAfterTheLastMatchAreNotExamined) {
  PsidEntry bad{"PSID~RSAKEY|X~99", {1, 2, 3}};
  bad.valueLength = "3 ";  // a space after a digit
  // Padding to ten characters keeps the mark behind the field in place, so the space after the
  // digit is the only thing wrong.
  bad.valueLength->resize(10, ' ');

  PsidFileBuilder full;
  // With all 98 lookups satisfied by earlier entries, the walk never gets to the bad one. Its name
  // also begins with X~9, but the real X~9 stands before it.
  for (int i = 1; i <= 98; ++i) {
    full.keys.push_back(PsidUserKey('S', 0, "10020030", "kunde" + std::to_string(i)));
  }
  std::vector<PsidEntry> entries = full.Entries();
  entries.push_back(bad);
  EXPECT_EQ(LoadPsid(PsidFileBuilder::Serialize(entries), full.userName, full.passphrase).failure,
            Failure())
      << "after key 98";

  const PsidFileBuilder builder = OneBankBuilder();
  entries = builder.Entries();
  // Now the bad entry stands between the check entry and key 1. The passphrase is judged before
  // keys are looked up, so a wrong one is reported as such; with the right one, lookup 1 walks
  // into the bad entry.
  entries.insert(entries.begin() + kFirstKeyEntry, bad);
  const std::vector<std::uint8_t> file = PsidFileBuilder::Serialize(entries);
  EXPECT_EQ(LoadPsid(file, builder.userName, "geheim-123").failure, fixture::WrongPassphrase())
      << "after the check entry, with a wrong passphrase";
  EXPECT_EQ(LoadPsid(file, builder.userName, builder.passphrase).failure, fixture::Damaged())
      << "before key 1";
}

TEST(PsidKeyFile, ReadsAtMost98Keys) {
  PsidFileBuilder builder;
  for (int i = 1; i <= 99; ++i) {
    // A distinct user for every key makes the contact count equal to the number of keys read.
    builder.keys.push_back(PsidUserKey('S', 0, "10020030", "kunde" + std::to_string(i)));
  }
  LoadResult loaded = LoadPsid(builder);
  ASSERT_EQ(loaded.failure, Failure());
  EXPECT_EQ(loaded.keys->ContactCount(), 98);
  EXPECT_EQ(ViewContact(*loaded.keys, 98).userId, "kunde98");
}

TEST(PsidKeyFile, EmptyFieldLengthAndEntriesBeforeTheSalt) {
  PsidFileBuilder builder = OneBankBuilder();
  std::vector<PsidEntry> entries = builder.Entries();
  PsidEntry empty;
  // Ten spaces read as length 0, giving an entry with no name and no value.
  empty.nameLength = "          ";
  empty.valueLength = "          ";
  entries.insert(entries.begin(), empty);
  // Inserted last, so it comes first in the file: the salt is found by its name and need not lead.
  entries.insert(entries.begin(), PsidEntry{"OTHER", {1, 2, 3}});
  LoadResult loaded =
      LoadPsid(PsidFileBuilder::Serialize(entries), builder.userName, builder.passphrase);
  EXPECT_EQ(loaded.failure, Failure());
}

TEST(PsidKeyFile, PassphraseAndUserNameMustFit) {
  const PsidFileBuilder builder = OneBankBuilder();
  const std::vector<std::uint8_t> file = builder.Build();
  EXPECT_EQ(LoadPsid(file, builder.userName, "geheim-123").failure, fixture::WrongPassphrase());
  // The user name takes part in the check too, and a wrong one is reported just like a wrong
  // passphrase.
  EXPECT_EQ(LoadPsid(file, "meier", builder.passphrase).failure, fixture::WrongPassphrase());
  EXPECT_EQ(LoadPsid(file, WideString(), WidenLatin1(builder.passphrase)).failure,
            Failure(E_FAIL, MessageId::MissingUserName));
  EXPECT_EQ(LoadPsid(file, WideString::Empty(), WidenLatin1(builder.passphrase)).failure,
            Failure(E_FAIL, MessageId::MissingUserName));
}

// The user name counts with its first 260 characters; the passphrase may
// have 256; longer ones and paths above 260 characters are refused first.
TEST(PsidKeyFile, ArgumentLimits) {
  PsidFileBuilder builder = OneBankBuilder();
  // Both values have the greatest length that counts. A name of 300 characters is cut to these 260
  // and fits; 259 characters make another name. A passphrase that is too long is refused, not cut.
  builder.userName = std::string(260, 'u');
  builder.passphrase = std::string(256, 'p');
  const std::vector<std::uint8_t> file = builder.Build();
  EXPECT_EQ(LoadPsid(file, std::string(300, 'u'), builder.passphrase).failure, Failure());
  EXPECT_EQ(LoadPsid(file, std::string(259, 'u'), builder.passphrase).failure,
            fixture::WrongPassphrase());
  EXPECT_EQ(LoadPsid(file, builder.userName, std::string(257, 'p')).failure, Failure(E_INVALIDARG));

  fixture::ScratchFile scratch(file);
  PsidKeyFile keys(scratch.Open(), SystemEnvironment());
  EXPECT_EQ(fixture::CatchFailure([&] {
              keys.Load(WidenLatin1(std::string(261, 'x')), WidenLatin1(builder.userName),
                        WidenLatin1(builder.passphrase));
            }),
            Failure(E_INVALIDARG));
  EXPECT_EQ(keys.ContactCount(), 1);
}

TEST(PsidKeyFile, CannotBeChanged) {
  LoadResult loaded = LoadPsid(OneBankBuilder());
  ASSERT_EQ(loaded.failure, Failure());
  PsidKeyFile& keys = *loaded.keys;
  RsaKeyRecord changed = keys.GetKey(kUserCipherKey);
  changed.keyVersion = 77;
  EXPECT_EQ(fixture::CatchFailure([&] { keys.PutKey(changed, kUserCipherKey, true); }),
            fixture::ReadOnly());
  EXPECT_NE(keys.GetKey(kUserCipherKey).keyVersion, 77) << "a refused change is not kept";
  // Adding 3 makes the new status differ from the old, so a change kept despite the refusal would
  // show.
  const std::int32_t status = keys.GetStatus();
  EXPECT_EQ(fixture::CatchFailure([&] { keys.PutStatus(status + 3, true); }), fixture::ReadOnly());
  EXPECT_EQ(keys.GetStatus(), status);
  EXPECT_EQ(fixture::CatchFailure([&] { keys.ChangePassphrase(Wide(u"neu")); }),
            fixture::ReadOnly());
  // The country code is an exception: it changes in memory without a failure.
  EXPECT_EQ(fixture::CatchFailure([&] { keys.PutCountryCode(Wide(u"276"), true); }), Failure());
  EXPECT_EQ(keys.GetCountryCode().View(), u"276");
}

// Each row is one change away from the good file of OneBankBuilder().
using DamagedCase = fixture::DamagedFileCase<PsidFileBuilder>;

// Serialize computes the digest over the changed entries and takes field lengths from the contents
// unless an entry sets nameLength or valueLength, so only the intended change is wrong.
std::vector<std::uint8_t> WithEntries(PsidFileBuilder& builder,
                                      const std::function<void(std::vector<PsidEntry>&)>& change) {
  std::vector<PsidEntry> entries = builder.Entries();
  change(entries);
  return PsidFileBuilder::Serialize(entries);
}

// Changes the plain segment of the first key, the user's signature key, before Build encrypts it.
// The layers around it stay intact, so the change reaches the segment parser. The builder keeps
// the change and must not be shared between rows.
std::vector<std::uint8_t> WithSegment(PsidFileBuilder& builder,
                                      const std::function<void(std::string&)>& change) {
  std::string segment = builder.KeySegment(builder.keys[0]);
  change(segment);
  builder.keys[0].segment = segment;
  return builder.Build();
}

// The rows go roughly from the outside in: digest, entry list, salt, chain and check values, key
// values, entry syntax, then segment syntax and key fields. Rows that edit raw bytes call
// Redigest, except the first two, where the digest is what fails.
const DamagedCase kDamagedCases[] = {
    {"changed first byte",
     [](PsidFileBuilder& b) {
       auto f = b.Build();
       f[0] ^= 1;
       return f;
     }},
    {"changed last byte",
     [](PsidFileBuilder& b) {
       auto f = b.Build();
       f.back() ^= 1;
       return f;
     }},
    {"empty file", [](PsidFileBuilder&) { return std::vector<std::uint8_t>(); }},
    {"digest only",
     [](PsidFileBuilder&) {
       // Twenty bytes leave room for the digest only; it is then correct, but no entry follows.
       std::vector<std::uint8_t> f(20);
       PsidFileBuilder::Redigest(f);
       return f;
     }},
    {"digest and one byte",
     [](PsidFileBuilder&) {
       std::vector<std::uint8_t> f(21, '@');
       PsidFileBuilder::Redigest(f);
       return f;
     }},
    {"cut inside an entry",
     [](PsidFileBuilder& b) {
       auto f = b.Build();
       // Five bytes fewer leave the last value shorter than its length field says.
       f.resize(f.size() - 5);
       PsidFileBuilder::Redigest(f);
       return f;
     }},
    {"bytes after the last entry",
     [](PsidFileBuilder& b) {
       auto f = b.Build();
       // A length field cut after two of its ten characters. The file has four keys, fewer than
       // 98, so the lookup of key 5 walks past them and meets it.
       f.insert(f.end(), {'@', ' ', '1'});
       PsidFileBuilder::Redigest(f);
       return f;
     }},
    {"no salt",
     [](PsidFileBuilder& b) { return WithEntries(b, [](auto& e) { e.erase(e.begin()); }); }},
    {"salt of 59 bytes",
     [](PsidFileBuilder& b) { return WithEntries(b, [](auto& e) { e[0].value.pop_back(); }); }},
    {"salt of 61 bytes",
     [](PsidFileBuilder& b) { return WithEntries(b, [](auto& e) { e[0].value.push_back(0); }); }},
    {"no chain entry",
     [](PsidFileBuilder& b) {
       b.withChainEntry = false;
       return b.Build();
     }},
    {"no check entry",
     [](PsidFileBuilder& b) {
       b.withCheckEntry = false;
       return b.Build();
     }},
    {"chain value of 47 bytes",
     [](PsidFileBuilder& b) { return WithEntries(b, [](auto& e) { e[1].value.pop_back(); }); }},
    {"empty chain value",
     [](PsidFileBuilder& b) { return WithEntries(b, [](auto& e) { e[1].value.clear(); }); }},
    {"chain plaintext of 39 bytes",
     [](PsidFileBuilder& b) {
       b.chainPlainLength = 39;
       return b.Build();
     }},
    {"check value of 4 bytes",
     [](PsidFileBuilder& b) { return WithEntries(b, [](auto& e) { e[2].value.resize(4); }); }},
    {"key entry of 31 bytes",
     [](PsidFileBuilder& b) {
       return WithEntries(b, [](auto& e) { e[kFirstKeyEntry].value.resize(31); });
     }},
    {"key plaintext of 19 bytes",
     [](PsidFileBuilder& b) {
       // Encrypting with the file's own entry digest makes the value decrypt properly, so its
       // short plaintext is what the load meets.
       const Ripemd160Digest d = b.EntryDigest();
       return WithEntries(b, [&](auto& e) {
         e[kFirstKeyEntry].value =
             PsidFileBuilder::EncryptValue(std::vector<std::uint8_t>(19, 7), d);
       });
     }},
    {"key plaintext of 20 bytes",
     [](PsidFileBuilder& b) {
       const Ripemd160Digest d = b.EntryDigest();
       return WithEntries(b, [&](auto& e) {
         e[kFirstKeyEntry].value =
             PsidFileBuilder::EncryptValue(std::vector<std::uint8_t>(20, 7), d);
       });
     }},
    {"name mark missing",
     [](PsidFileBuilder& b) {
       auto f = b.Build();
       // The first byte after the 20-byte digest is the mark that opens the first entry.
       f[20] = '#';
       PsidFileBuilder::Redigest(f);
       return f;
     }},
    {"closing mark missing",
     [](PsidFileBuilder& b) {
       auto f = b.Build();
       // Offset 31 is 20 digest bytes, the opening mark and ten length characters.
       f[31] = ' ';
       PsidFileBuilder::Redigest(f);
       return f;
     }},
    {"space after a length digit",
     [](PsidFileBuilder& b) {
       // Padding belongs before the digits. Skipping the last space would give 6, where the salt
       // has 60 bytes.
       return WithEntries(b, [](auto& e) { e[0].valueLength = "        6 "; });
     }},
    {"letter in a length",
     [](PsidFileBuilder& b) {
       return WithEntries(b, [](auto& e) { e[0].nameLength = "        1x"; });
     }},
    {"sign in a length",
     [](PsidFileBuilder& b) {
       // A general number parser would accept the sign; the field allows leading spaces and digits
       // only.
       return WithEntries(b, [](auto& e) { e[0].valueLength = "       +60"; });
     }},
    {"value past the end",
     [](PsidFileBuilder& b) {
       return WithEntries(b, [](auto& e) { e.back().valueLength = "9999999999"; });
     }},
    {"separator not +",
     [](PsidFileBuilder& b) { return WithEntries(b, [](auto& e) { e[1].separator = '-'; }); }},
    {"file ends after a name",
     [](PsidFileBuilder& b) {
       auto f = b.Build();
       const std::string name = "@         6@PSID~X";
       f.insert(f.end(), name.begin(), name.end());
       PsidFileBuilder::Redigest(f);
       return f;
     }},
    {"file ends at the separator",
     [](PsidFileBuilder& b) {
       auto f = b.Build();
       // With the separator in place, the value's length field is what is missing.
       const std::string name = "@         6@PSID~X+";
       f.insert(f.end(), name.begin(), name.end());
       PsidFileBuilder::Redigest(f);
       return f;
     }},
    {"segment end before the last byte",
     [](PsidFileBuilder& b) { return WithSegment(b, [](std::string& s) { s += "X"; }); }},
    {"two segments",
     [](PsidFileBuilder& b) { return WithSegment(b, [](std::string& s) { s += "HNHBS:1:1'"; }); }},
    {"letter in a binary length",
     [](PsidFileBuilder& b) {
       return WithSegment(b, [](std::string& s) { s.insert(10, "@1x@"); });
     }},
    {"binary length above 32 bits",
     [](PsidFileBuilder& b) {
       // 4294967296 is 2 to the power of 32: cut to 32 bits it would be 0 and read as empty binary
       // data.
       return WithSegment(b, [](std::string& s) { s.insert(10, "@4294967296@"); });
     }},
    {"binary data past the end",
     [](PsidFileBuilder& b) {
       return WithSegment(b, [](std::string& s) {
         // The end mark goes first, then a field announces 500 bytes and brings two.
         s.pop_back();
         s += "+@500@ab";
       });
     }},
    {"escape at the end",
     [](PsidFileBuilder& b) {
       return WithSegment(b, [](std::string& s) {
         s.pop_back();
         s += "?";
       });
     }},
    {"owner X",
     [](PsidFileBuilder& b) {
       b.keys[0].owner = 'X';
       return b.Build();
     }},
    {"type A",
     [](PsidFileBuilder& b) {
       b.keys[0].type = 'A';
       return b.Build();
     }},
    {"no owner",
     [](PsidFileBuilder& b) {
       // The element stays in place but empty, so later elements keep their positions.
       return WithSegment(b, [](std::string& s) { s.replace(s.find("+U+"), 3, "++"); });
     }},
    {"key number not a number",
     [](PsidFileBuilder& b) {
       // The search text relies on key number 2 from OneBankBuilder; a miss would make replace
       // throw.
       return WithSegment(b, [](std::string& s) { s.replace(s.find(":S:2:"), 5, ":S:2a:"); });
     }},
    {"key version above 31 bits",
     [](PsidFileBuilder& b) {
       return WithSegment(b,
                          [](std::string& s) { s.replace(s.find(":2:3+"), 5, ":2:2147483648+"); });
     }},
    {"salt of 258 characters",
     [](PsidFileBuilder& b) {
       b.keys[0].modulusSalt = std::string(258, 'A');
       return b.Build();
     }},
    {"ciphertext of 258 characters",
     [](PsidFileBuilder& b) {
       return WithSegment(b, [](std::string& s) {
         // The last group runs from behind the last colon up to, not including, the closing quote:
         // in "a:BCDE'" at is 2 and the length is 7 - 1 - 2 = 4.
         const std::size_t at = s.rfind(':') + 1;
         s.replace(at, s.size() - 1 - at, std::string(258, '0'));
       });
     }},
    {"modulus of 97 bytes",
     [](PsidFileBuilder& b) {
       // One byte in front of the usual 96; being 1 and not 0, it cannot be dropped as a leading
       // zero.
       b.keys[0].modulus.insert(b.keys[0].modulus.begin(), 1);
       return b.Build();
     }},
    {"ciphertext of one byte",
     [](PsidFileBuilder& b) {
       return WithSegment(b, [](std::string& s) {
         const std::size_t at = s.rfind(':') + 1;
         s.replace(at, s.size() - 1 - at, "AB");
       });
     }},
    {"ciphertext of 12 bytes",
     [](PsidFileBuilder& b) {
       return WithSegment(b, [](std::string& s) {
         const std::size_t at = s.rfind(':') + 1;
         s.replace(at, s.size() - 1 - at, "00112233445566778899AABB");
       });
     }},
};

class PsidDamaged : public testing::TestWithParam<DamagedCase> {};

TEST_P(PsidDamaged, FailsAsDamagedFile) {
  // A row may change the builder, so each gets a fresh one, and the user name and passphrase are
  // read after the change.
  PsidFileBuilder builder = OneBankBuilder();
  const std::vector<std::uint8_t> file = GetParam().make(builder);
  EXPECT_EQ(LoadPsid(file, builder.userName, builder.passphrase).failure, fixture::Damaged());
}

INSTANTIATE_TEST_SUITE_P(Cases, PsidDamaged, testing::ValuesIn(kDamagedCases), fixture::RowName());

}  // namespace
