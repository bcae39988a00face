// Writing standard key files: every change rewrites the whole file, which
// then opens with the same keys, keeps what the contacts have no field for
// and is on the medium when the call returns; a copy of any key file into a
// new standard file; and both interrupted at each write, flush and rename.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/io_faults.h"
#include "keyfile/standard_records.h"
#include "standard_fixture.h"

using namespace vmzim;
using namespace vmzim::keyfile;

namespace standard_test {
namespace {

using fixture::CatchFailure;
using fixture::Failure;
using fixture::IoFault;
using fixture::Plan;
using fixture::Survivors;
using platform::IoStep;
using platform::MemoryFiles;

const std::string kPath = "keys/standard.key";
const std::string kCopy = "keys/copy.key";

support::WideString Wide(const char* text) { return support::WidenLatin1(text); }

platform::Environment Env(MemoryFiles& files) {
  return platform::Environment{files, platform::SystemRandom()};
}

// Parses without a passphrase, so a test can look at header and account fields that a loaded key
// file does not show. The macData that ParseImage asks for is dropped here; whether the file opens
// under its passphrase is left to Load.
standard_records::Image ImageOf(const Bytes& bytes) {
  standard_records::Bytes macData;
  return standard_records::ParseImage(bytes.data(), bytes.size(), macData);
}

// The file opens with passphrase and holds both accounts with the keys
// that HBCI4Java signed with.
void ExpectBothAccounts(MemoryFiles& files, const std::string& path,
                        const std::string& passphrase) {
  // Always a fresh object, so the signatures come from what the file holds and not from the memory
  // of the object that wrote it. A failed ASSERT leaves only this helper, and the calling test
  // goes on.
  Loaded loaded = Load(files, path, passphrase);
  ASSERT_EQ(loaded.failure, Failure());
  ASSERT_EQ(loaded.keys->ContactCount(), 2);
  // SelectContact counts from 1 while CurrentContactIndex counts from 0: contact 2 is index 1, as
  // the copy test below checks.
  loaded.keys->SelectContact(1);
  EXPECT_EQ(SignatureHex(*loaded.keys), kSchmidtSignatureHex);
  loaded.keys->SelectContact(2);
  EXPECT_EQ(SignatureHex(*loaded.keys), kMeierSignatureHex);
}

TEST(StandardWriteTest, AChangeRewritesTheFileAndKeepsWhatHasNoField) {
  MemoryFiles files;
  const Bytes before = TwoAccountFile();
  files.SetBytes(kPath, before);
  {
    // The inner scope ends this object before the file is loaded again below.
    Loaded loaded = Load(files, kPath, kPassphrase);
    ASSERT_EQ(loaded.failure, Failure());
    loaded.keys->SelectContact(2);
    loaded.keys->PutUserID(Wide("Meyer"), true);
    // Asked while the object still lives, so the flush has to come from the setter itself and not
    // from the destructor.
    EXPECT_FALSE(files.Unflushed(kPath));
  }
  const Bytes after = files.GetBytes(kPath);
  ExpectBothAccounts(files, kPath, kPassphrase);
  const standard_records::Image old = ImageOf(before);
  const standard_records::Image now = ImageOf(after);
  EXPECT_EQ(now.header.salt, old.header.salt) << "a change keeps the passphrase and its salt";
  EXPECT_EQ(now.header.profile, 2);
  ASSERT_EQ(now.accounts.size(), 2u);
  EXPECT_EQ(now.accounts[1].bank.userId, "Meyer");
  EXPECT_EQ(now.accounts[0].bank.userId, "Schmidt");
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(now.accounts[i].bank.systemId, old.accounts[i].bank.systemId);
    EXPECT_EQ(now.accounts[i].bank.bankName, old.accounts[i].bank.bankName);
    EXPECT_EQ(now.accounts[i].bank.signatureId, old.accounts[i].bank.signatureId);
    EXPECT_EQ(now.accounts[i].bank.keyStatus, old.accounts[i].bank.keyStatus);
  }
  // One bank's keys are written once.
  EXPECT_EQ(now.bankKeys.size(), 2u);
}

TEST(StandardWriteTest, AnRdh10FileStaysRdh10) {
  MemoryFiles files;
  files.SetBytes(kPath, Rdh10File());
  {
    Loaded loaded = Load(files, kPath, kPassphrase);
    ASSERT_EQ(loaded.failure, Failure());
    loaded.keys->PutCustomerID(Wide("4712"), true);
  }
  EXPECT_EQ(ImageOf(files.GetBytes(kPath)).header.profile, 10);
  // The rewrite has to keep the MAC length along with the profile number; a header that still says
  // 10 over a MAC of another length would fail here.
  EXPECT_EQ(ImageOf(files.GetBytes(kPath)).mac.size(), 32u);
  Loaded again = Load(files, kPath, kPassphrase);
  ASSERT_EQ(again.failure, Failure());
  EXPECT_EQ(SignatureHex(*again.keys), kSchmidtSignatureHex);
}

// The new user keys and the contact status have no place in the file.
TEST(StandardWriteTest, WhatHasNoPlaceStaysInMemoryAndWritesNothing) {
  MemoryFiles files;
  files.SetBytes(kPath, TwoAccountFile());
  Loaded loaded = Load(files, kPath, kPassphrase);
  ASSERT_EQ(loaded.failure, Failure());
  // Counted after Load and compared after both setters, so the difference is theirs alone. Both
  // pass true, the flag with which the other setters write the file, and still no write may
  // follow.
  const int writes = files.Steps(IoStep::Write);
  loaded.keys->PutStatus(5, true);
  loaded.keys->PutKey(loaded.keys->GetKey(kUserCipherKey), kNewUserCipherKey, true);
  EXPECT_EQ(files.Steps(IoStep::Write), writes);
  EXPECT_EQ(files.GetBytes(kPath), TwoAccountFile());
  EXPECT_EQ(loaded.keys->GetStatus(), 5);
}

// A user key whose exponent belongs to no RSA key cannot be written in its
// CRT form: the write fails before the file is touched.
TEST(StandardWriteTest, AKeyThatIsNoRsaKeyFailsTheWriteAndChangesNoFile) {
  MemoryFiles files;
  files.SetBytes(kPath, TwoAccountFile());
  Loaded loaded = Load(files, kPath, kPassphrase);
  ASSERT_EQ(loaded.failure, Failure());
  loaded.keys->SelectContact(2);
  crypto::RsaKeyRecord broken = loaded.keys->GetKey(kUserSignatureKey);
  // One flipped bit is enough: the modulus stays, but the exponent no longer fits it. Only the
  // local copy of the record changes here.
  broken.exponent[50] ^= 1;
  // With false the broken key goes into memory without a write, so the failure shows up in the
  // later PutUserID on contact 1, whose own keys are sound.
  loaded.keys->PutKey(broken, kUserSignatureKey, false);
  loaded.keys->SelectContact(1);
  // The write goes through every contact and fails at the second.
  EXPECT_EQ(CatchFailure([&] { loaded.keys->PutUserID(Wide("Schmitt"), true); }), Failure(E_FAIL));
  EXPECT_EQ(files.GetBytes(kPath), TwoAccountFile());
  EXPECT_EQ(loaded.keys->CurrentContactIndex(), 0) << "the current contact stays";
}

TEST(StandardWriteTest, ChangePassphraseInterruptedAnywhereLeavesOnePassphraseForAllKeys) {
  const Bytes before = TwoAccountFile();
  for (const IoFault& fault : fixture::kIoFaults) {
    bool finished = false;
    // Each round interrupts the n-th step of the fault's kind and starts from a new file. Once n
    // is past the last such step the call runs through and the loop ends: with three writes,
    // rounds 1 to 3 are interrupted and round 4 finishes. The limit of 20 stops a loop that would
    // never finish.
    for (int n = 1; !finished; ++n) {
      SCOPED_TRACE(std::string(fault.what) + " " + std::to_string(n));
      ASSERT_LT(n, 20);
      MemoryFiles files;
      files.SetBytes(kPath, before);
      {
        Loaded loaded = Load(files, kPath, kPassphrase);
        ASSERT_EQ(loaded.failure, Failure());
        // Planned only after Load has succeeded, so that the interruption meets ChangePassphrase
        // and not the loading.
        Plan(files, fault, n);
        const Failure failure =
            CatchFailure([&] { loaded.keys->ChangePassphrase(Wide("neues Geheimnis")); });
        // Both conditions are needed: a round in which the files stopped counts as interrupted
        // even if the call reported no failure.
        finished = failure == Failure() && !files.Stopped();
        if (!fault.stop && !finished) {
          // The old keys stay in force: the next write is made under them,
          // so that the file below still opens with the old passphrase.
          EXPECT_EQ(CatchFailure([&] { loaded.keys->PutCustomerID(Wide("4711"), true); }),
                    Failure());
        }
      }
      std::unique_ptr<MemoryFiles> next = Survivors(files);
      // The temporary object ends with this statement, before ExpectBothAccounts loads the same
      // file again.
      const bool opensWithNew = Load(*next, kPath, "neues Geheimnis").failure == Failure();
      // A finished call must leave the new passphrase and a failed one the old. After a stop
      // either is allowed, so nothing is checked here for that case, but the passphrase that opens
      // the file must then yield both contacts with their right keys.
      if (finished) {
        EXPECT_TRUE(opensWithNew);
        EXPECT_NE(ImageOf(next->GetBytes(kPath)).header.salt, ImageOf(before).header.salt)
            << "a new passphrase gets a new salt";
      } else if (!fault.stop) {
        EXPECT_FALSE(opensWithNew) << "failed, yet changed";
      }
      ExpectBothAccounts(*next, kPath, opensWithNew ? "neues Geheimnis" : kPassphrase);
    }
  }
}

TEST(StandardWriteTest, ACopyHoldsEveryContactUnderEitherHeader) {
  // The source has profile 2, so the round with 10 shows that the copy takes its profile from the
  // new keys and not from the source.
  for (const StandardProfile profile : {StandardProfile{2}, StandardProfile{10}}) {
    SCOPED_TRACE(profile);
    MemoryFiles files;
    files.SetBytes(kPath, TwoAccountFile());
    Loaded source = Load(files, kPath, kPassphrase);
    ASSERT_EQ(source.failure, Failure());
    // Contact 2 and not the first, so that a copy which goes through the contacts and ends on the
    // first one would be noticed below.
    source.keys->SelectContact(2);
    ASSERT_EQ(CatchFailure(
                  [&] { CreateStandardCopy(*source.keys, kCopy, NewKeys(profile), Env(files)); }),
              Failure());
    EXPECT_EQ(source.keys->CurrentContactIndex(), 1) << "the source keeps its current contact";
    EXPECT_EQ(ImageOf(files.GetBytes(kCopy)).header.profile, profile);
    EXPECT_FALSE(files.Unflushed(kCopy));
    ExpectBothAccounts(files, kCopy, kPassphrase);
  }
}

TEST(StandardWriteTest, ACopyIsRefusedOverAFileOrForAnotherProfile) {
  MemoryFiles files;
  files.SetBytes(kPath, TwoAccountFile());
  // Three bytes that are no key file: the target is refused because something is there, whatever
  // it contains.
  files.SetBytes(kCopy, Bytes{1, 2, 3});
  Loaded source = Load(files, kPath, kPassphrase);
  ASSERT_EQ(source.failure, Failure());
  EXPECT_EQ(CatchFailure([&] { CreateStandardCopy(*source.keys, kCopy, NewKeys(2), Env(files)); }),
            Failure(E_FAIL));
  EXPECT_EQ(files.GetBytes(kCopy), (Bytes{1, 2, 3}));
  // A free path, so the refusal can only come from profile 1; the different error code tells it
  // from the occupied target above.
  EXPECT_EQ(CatchFailure([&] {
              CreateStandardCopy(*source.keys, "keys/other.key", NewKeys(1), Env(files));
            }),
            Failure(E_INVALIDARG));
  EXPECT_FALSE(files.Exists("keys/other.key"));
}

TEST(StandardWriteTest, CopyInterruptedAnywhereLeavesNoTargetOrAWholeOne) {
  const Bytes source = TwoAccountFile();
  for (const IoFault& fault : fixture::kIoFaults) {
    bool finished = false;
    for (int n = 1; !finished; ++n) {
      SCOPED_TRACE(std::string(fault.what) + " " + std::to_string(n));
      ASSERT_LT(n, 20);
      MemoryFiles files;
      files.SetBytes(kPath, source);
      Failure failure;
      {
        Loaded loaded = Load(files, kPath, kPassphrase);
        ASSERT_EQ(loaded.failure, Failure());
        Plan(files, fault, n);
        failure =
            CatchFailure([&] { CreateStandardCopy(*loaded.keys, kCopy, NewKeys(2), Env(files)); });
        finished = failure == Failure() && !files.Stopped();
      }
      // A call that returns with a failure has to remove whatever it created. After a stop it no
      // longer can, so leftovers are tolerated until the next copy.
      if (!fault.stop && !finished) {
        EXPECT_EQ(files.Paths(), std::vector<std::string>{kPath}) << "nothing left behind";
      }
      std::unique_ptr<MemoryFiles> next = Survivors(files);
      EXPECT_EQ(next->GetBytes(kPath), source);
      // A target under its final name must be complete, even after a stop; a half-written one
      // would fail to open here.
      if (next->Exists(kCopy)) {
        ExpectBothAccounts(*next, kCopy, kPassphrase);
      } else {
        // A missing target is allowed only after an interruption, and then the same copy must
        // succeed on what survived, with no leftover in its way.
        EXPECT_FALSE(finished);
        Loaded loaded = Load(*next, kPath, kPassphrase);
        EXPECT_EQ(
            CatchFailure([&] { CreateStandardCopy(*loaded.keys, kCopy, NewKeys(2), Env(*next)); }),
            Failure());
      }
      // By now the copy exists in every case, from the interrupted call or from the repeated one.
      // A third path would be a leftover that the repeated copy did not clear away.
      std::vector<std::string> expected{kCopy, kPath};
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(next->Paths(), expected);
    }
  }
}

}  // namespace
}  // namespace standard_test
