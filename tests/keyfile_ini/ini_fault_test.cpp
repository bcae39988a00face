// INI key files when a write fails or the process dies: each change is one
// replacement of the file, so a change interrupted at any of its writes,
// flushes or renames leaves the old text or the new one, never a mix; and
// a file far larger than any key file is refused before it is parsed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/failure.h"
#include "fixtures/io_faults.h"
#include "fixtures/scratch_file.h"
#include "fixtures/test_keys.h"
#include "keyfile/ini_key_file.h"
#include "platform/memory_files.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;
using namespace vmzim::keyfile;

namespace {

using fixture::CatchFailure;
using fixture::Failure;
using fixture::TestKeyRecord;
using platform::IoStep;
using platform::MemoryFiles;

const std::string kPath = "keys/key.ini";

std::unique_ptr<IniKeyFile> Load(MemoryFiles& files) {
  auto keys = std::make_unique<IniKeyFile>(fixture::OpenExclusive(kPath, files),
                                           Environment{files, SystemRandom()});
  keys->Load(WidenLatin1(kPath), WideString(), WideString());
  return keys;
}

std::string TextOf(const MemoryFiles& files, const std::string& path = kPath) {
  const MemoryFiles::Bytes bytes = files.GetBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void SetText(MemoryFiles& files, std::string_view text) {
  files.SetBytes(kPath, MemoryFiles::Bytes(text.begin(), text.end()));
}

// An INI key file with a contact and the two user keys.
std::string FullText() {
  MemoryFiles files;
  SetText(files, "[RDH]\r\n");
  std::unique_ptr<IniKeyFile> keys = Load(files);
  keys->PutCountryCode(Wide(u"280"), true);
  keys->PutBankCode(Wide(u"12030000"), true);
  keys->PutUserID(Wide(u"USER1"), true);
  keys->PutKey(TestKeyRecord(0, KeyStatus::Active, 1, 1), kUserCipherKey, true);
  keys->PutKey(TestKeyRecord(1, KeyStatus::Active, 1, 1), kUserSignatureKey, true);
  return TextOf(files);
}

struct Change {
  const char* what;
  std::function<void(KeyFile&)> apply;
};

const Change kChanges[] = {
    {"a new signature key",
     [](KeyFile& keys) {
       keys.PutKey(TestKeyRecord(2, KeyStatus::Inactive, 2, 1), kUserSignatureKey, true);
     }},
    {"a contact field", [](KeyFile& keys) { keys.PutCustomerID(Wide(u"CUSTOMER2"), true); }},
    {"an erased key", [](KeyFile& keys) { keys.PutKey(RsaKeyRecord(), kUserCipherKey, true); }},
    {"the status", [](KeyFile& keys) { keys.PutStatus(7, true); }},
};

using fixture::IoFault;
using fixture::kIoFaults;

TEST(IniKeyFileWrites, EachChangeIsOneReplacementOfTheFile) {
  const std::string before = FullText();
  for (const Change& change : kChanges) {
    MemoryFiles files;
    SetText(files, before);
    std::unique_ptr<IniKeyFile> keys = Load(files);
    const int renames = files.Steps(IoStep::Rename);
    change.apply(*keys);
    EXPECT_EQ(files.Steps(IoStep::Rename), renames + 1) << change.what;
    EXPECT_NE(TextOf(files), before) << change.what;
    EXPECT_EQ(files.Paths(), std::vector<std::string>{kPath}) << change.what;
  }
}

TEST(IniKeyFileWrites, AChangeInterruptedAnywhereLeavesTheOldOrTheNewText) {
  const std::string before = FullText();
  for (const Change& change : kChanges) {
    std::string after;
    {
      MemoryFiles files;
      SetText(files, before);
      change.apply(*Load(files));
      after = TextOf(files);
    }
    for (const IoFault& fault : kIoFaults) {
      bool finished = false;
      for (int n = 1; !finished; ++n) {
        SCOPED_TRACE(std::string(change.what) + ", " + fault.what + " " + std::to_string(n));
        ASSERT_LT(n, 10);
        MemoryFiles files;
        SetText(files, before);
        std::unique_ptr<IniKeyFile> keys = Load(files);
        fixture::Plan(files, fault, n);
        const Failure failure = CatchFailure([&] { change.apply(*keys); });
        finished = failure == Failure() && !files.Stopped();
        const std::string text = TextOf(files);
        EXPECT_TRUE(text == before || text == after) << text;
        if (finished) {
          EXPECT_EQ(text, after);
        }
        if (!fault.stop) {
          // A failure is reported (memory keeps the new value) and leaves
          // nothing beside the file.
          EXPECT_TRUE(finished || failure != Failure());
          EXPECT_EQ(files.Paths(), std::vector<std::string>{kPath});
        } else if (files.Paths().size() > 1) {
          // The next write of the file takes a killed write's leftover with it.
          const std::unique_ptr<MemoryFiles> next = fixture::Survivors(files);
          Load(*next)->PutUserID(Wide(u"USER3"), true);
          EXPECT_EQ(next->Paths(), std::vector<std::string>{kPath});
        }
      }
    }
  }
}

TEST(IniKeyFileWrites, FilesAboveOneMebibyteAreRefusedAsDamaged) {
  const std::string full = FullText();
  const std::size_t limit = 1024 * 1024;
  MemoryFiles files;
  SetText(files, full + std::string(limit - full.size(), '\n'));
  EXPECT_EQ(Load(files)->GetUserID().View(), u"USER1");
  SetText(files, full + std::string(limit - full.size() + 1, '\n'));
  EXPECT_EQ(CatchFailure([&] { Load(files); }), fixture::Damaged());

  // A write that would take the file past the limit is refused and
  // changes nothing: the file would not load again.
  SetText(files, full + std::string(limit - full.size() - 20, '\n'));
  std::unique_ptr<IniKeyFile> keys = Load(files);
  const std::string nearly = TextOf(files);
  EXPECT_EQ(CatchFailure([&] { keys->PutCustomerID(Wide(u"CUSTOMER-WITH-A-LONG-NAME"), true); }),
            Failure(E_FAIL));
  EXPECT_EQ(TextOf(files), nearly);
  keys->PutCustomerID(Wide(u"C"), true);
  EXPECT_EQ(Load(files)->GetCustomerID().View(), u"C");
}

}  // namespace
