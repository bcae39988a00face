// Native key files when a write fails or the process dies: a change of
// passphrase and a copy into a new native file, interrupted at each of
// their writes, flushes and renames in turn, leave a file that opens with
// the old or the new passphrase and holds every key, or no file at all;
// and every change is on the medium when it returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/failure.h"
#include "fixtures/io_faults.h"
#include "fixtures/scratch_file.h"
#include "fixtures/test_keys.h"
#include "keyfile/native_copy.h"
#include "native_fixture.h"
#include "platform/memory_files.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;
using namespace vmzim::keyfile;

namespace native_test {
namespace {

using fixture::CatchFailure;
using fixture::Failure;
using platform::IoStep;
using platform::MemoryFiles;

using fixture::IoFault;
using fixture::Plan;
using fixture::Survivors;
using fixture::kIoFaults;

std::unique_ptr<NativeKeyFile> Load(MemoryFiles& files, const std::string& path,
                                    const WideString& passphrase) {
  auto keys = std::make_unique<NativeKeyFile>(fixture::OpenExclusive(path, files),
                                              Environment{files, SystemRandom()});
  keys->Load(WidenLatin1(path), WideString(), passphrase);
  return keys;
}

// The file opens with passphrase and holds the four user keys of
// WriteFullFile (test keys 0 to 3) and the bank's two.
void ExpectAllKeys(MemoryFiles& files, const std::string& path, const WideString& passphrase) {
  std::unique_ptr<NativeKeyFile> keys;
  ASSERT_EQ(CatchFailure([&] { keys = Load(files, path, passphrase); }), Failure());
  const struct {
    KeyId keyId;
    std::size_t testKey;
  } kKeys[] = {{kUserCipherKey, 0},       {kUserSignatureKey, 1}, {kNewUserCipherKey, 2},
               {kNewUserSignatureKey, 3}, {kBankSignatureKey, 4}, {kBankCipherKey, 5}};
  for (const auto& k : kKeys) {
    const RsaKeyRecord key = keys->GetKey(k.keyId);
    EXPECT_EQ(key.modulus, fixture::TestKey(k.testKey).Modulus()) << k.keyId;
    if (IsUserKeyId(k.keyId)) {
      EXPECT_EQ(key.exponent, fixture::TestKey(k.testKey).PrivateExponent()) << k.keyId;
    }
  }
  EXPECT_EQ(keys->GetBankCode().View(), u"12030000");
}

TEST_F(NativeFileTest, ChangePassphraseInterruptedAnywhereLeavesOnePassphraseForAllKeys) {
  WriteFullFile(Wide(u"alt"));
  const std::vector<std::uint8_t> before = Bytes();
  for (const IoFault& fault : kIoFaults) {
    bool finished = false;
    for (int n = 1; !finished; ++n) {
      SCOPED_TRACE(std::string(fault.what) + " " + std::to_string(n));
      ASSERT_LT(n, 20);
      MemoryFiles files;
      files.SetBytes(Path(), before);
      Failure failure;
      {
        std::unique_ptr<NativeKeyFile> keys = Load(files, Path(), Wide(u"alt"));
        Plan(files, fault, n);
        failure = CatchFailure([&] { keys->ChangePassphrase(Wide(u"neu")); });
        finished = failure == Failure() && !files.Stopped();
        if (!fault.stop && !finished) {
          EXPECT_EQ(keys->CopyFileKey(), DeriveNativeFileKey(Wide(u"alt")))
              << "a reported failure keeps the old one";
        }
      }
      std::unique_ptr<MemoryFiles> next = Survivors(files);
      const bool opensWithNew =
          CatchFailure([&] { Load(*next, Path(), Wide(u"neu")); }) == Failure();
      if (finished) {
        EXPECT_TRUE(opensWithNew);
      } else if (!fault.stop) {
        EXPECT_FALSE(opensWithNew) << "failed, yet changed";
      }
      ExpectAllKeys(*next, Path(), opensWithNew ? Wide(u"neu") : Wide(u"alt"));
    }
  }
}

// Every change is flushed before the call returns.
TEST_F(NativeFileTest, EveryChangeIsOnTheMediumWhenItReturns) {
  WriteFullFile(Wide(u"Geheim"));
  std::unique_ptr<NativeKeyFile> keys = Open(Wide(u"Geheim"));
  const struct {
    const char* what;
    std::function<void()> change;
  } kChanges[] = {
      {"status", [&] { keys->PutStatus(5, true); }},
      {"contact field", [&] { keys->PutUserID(Wide(u"USER2"), true); }},
      {"key",
       [&] { keys->PutKey(TestKeyRecord(4, KeyStatus::Inactive, 2, 1), kNewUserCipherKey, true); }},
      {"passphrase", [&] { keys->ChangePassphrase(Wide(u"neu")); }},
  };
  for (const auto& c : kChanges) {
    const int flushes = files_.Steps(IoStep::Flush);
    c.change();
    EXPECT_FALSE(files_.Unflushed(Path())) << c.what;
    EXPECT_GT(files_.Steps(IoStep::Flush), flushes) << c.what;
  }
}

// The copy of a key file into a new native file (the medium's change of
// the security media identifier), interrupted at each step.
TEST_F(NativeFileTest, CopyToNativeInterruptedAnywhereLeavesNoTargetOrAWholeOne) {
  WriteFullFile(Wide(u"Geheim"));
  const std::vector<std::uint8_t> source = Bytes();
  const std::string target = "keys/copy.rdh";
  for (const IoFault& fault : kIoFaults) {
    bool finished = false;
    for (int n = 1; !finished; ++n) {
      SCOPED_TRACE(std::string(fault.what) + " " + std::to_string(n));
      ASSERT_LT(n, 40);
      MemoryFiles files;
      files.SetBytes(Path(), source);
      Failure failure;
      {
        std::unique_ptr<NativeKeyFile> keys = Load(files, Path(), Wide(u"Geheim"));
        Plan(files, fault, n);
        failure = CatchFailure([&] {
          CreateNativeCopy(*keys, target, Environment{files, SystemRandom()});
        });
        finished = failure == Failure() && !files.Stopped();
      }
      if (!fault.stop && !finished) {
        EXPECT_NE(failure, Failure());
        EXPECT_EQ(files.Paths(), std::vector<std::string>{Path()}) << "nothing left behind";
      }
      std::unique_ptr<MemoryFiles> next = Survivors(files);
      EXPECT_EQ(next->GetBytes(Path()), source) << "the source stays as it was";
      if (next->Exists(target)) {
        ExpectAllKeys(*next, target, Wide(u"Geheim"));
      } else {
        EXPECT_FALSE(finished);
        // A later copy to the same name succeeds and takes the leftovers with it.
        std::unique_ptr<NativeKeyFile> keys = Load(*next, Path(), Wide(u"Geheim"));
        EXPECT_EQ(CatchFailure([&] {
                    CreateNativeCopy(*keys, target, Environment{*next, SystemRandom()});
                  }),
                  Failure());
      }
      std::vector<std::string> expected{Path(), target};
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(next->Paths(), expected);
    }
  }
}

// A copy that the system refuses (a full disk at its write, flush or move)
// fails with the system's reason, not a plain E_FAIL, and leaves nothing.
TEST_F(NativeFileTest, CopyToNativeFailureKeepsTheSystemsReason) {
  WriteFullFile(Wide(u"Geheim"));
  const std::vector<std::uint8_t> source = Bytes();
  const Failure diskFull(HresultFromWin32(platform::win32::kDiskFull));
  for (const IoStep step : {IoStep::Write, IoStep::Flush, IoStep::Rename}) {
    SCOPED_TRACE(static_cast<int>(step));
    MemoryFiles files;
    files.SetBytes(Path(), source);
    std::unique_ptr<NativeKeyFile> keys = Load(files, Path(), Wide(u"Geheim"));
    files.FailAt(step, files.Steps(step) + 1, platform::win32::kDiskFull);
    EXPECT_EQ(CatchFailure([&] {
                CreateNativeCopy(*keys, "keys/copy.rdh", Environment{files, SystemRandom()});
              }),
              diskFull);
    EXPECT_EQ(files.Paths(), std::vector<std::string>{Path()});
  }
}

}  // namespace
}  // namespace native_test
