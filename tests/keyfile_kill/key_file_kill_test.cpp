// Key files on the system's files when the process is killed: a child
// process makes one change of a key file and is killed at its n-th write,
// flush or rename, for every n until the change runs to its end. The file
// then opens with its old or its new content, never a mix, every key in it
// is one that was stored whole, and nothing readable by others is left
// beside it that the next write does not remove.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/child_process.h"
#include "fixtures/failure.h"
#include "fixtures/scratch_file.h"
#include "fixtures/temp_folder.h"
#include "fixtures/test_keys.h"
#include "keyfile/ini_key_file.h"
#include "keyfile/native_key_file.h"
#include "keyfile/standard_key_file.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;
using namespace vmzim::keyfile;

namespace {

using fixture::CatchFailure;
using fixture::Failure;
using fixture::TestKeyRecord;

constexpr char kChildVariable[] = "VMZIM_KEY_FILE_KILL_CHILD";
constexpr char kChild[] = "KeyFileKillChild.DISABLED_ChangesUntilKilled";
const WideString& OldPassphrase() {
  static const WideString passphrase = Wide(u"alt");
  return passphrase;
}
const WideString& NewPassphrase() {
  static const WideString passphrase = Wide(u"neu");
  return passphrase;
}

enum class Layout { Ini, Native, Standard };

std::unique_ptr<KeyFile> Load(Layout layout, const std::string& path,
                              const WideString& passphrase) {
  platform::OpenFile file = fixture::OpenExclusive(path);
  std::unique_ptr<KeyFile> keys;
  if (layout == Layout::Ini) {
    keys = std::make_unique<IniKeyFile>(std::move(file), SystemEnvironment());
  } else if (layout == Layout::Standard) {
    keys = std::make_unique<StandardKeyFile>(std::move(file), SystemEnvironment());
  } else {
    keys = std::make_unique<NativeKeyFile>(std::move(file), SystemEnvironment());
  }
  keys->Load(WidenLatin1(path), WideString(), passphrase);
  return keys;
}

// The file before each change: a contact, user keys 0 (134) and 1 (129),
// and in a native file the new key 2 (142). A standard file is the copy of
// such a native file (without 142, which it has no place for).
void WriteStart(Layout layout, const std::string& path) {
  if (layout == Layout::Standard) {
    const std::string source = path + "-source.rdh";
    WriteStart(Layout::Native, source);
    std::filesystem::remove(path);
    CreateStandardCopy(
        *Load(Layout::Native, source, OldPassphrase()), path,
        standard_protection::DeriveNewFileKeys(2, 10000, OldPassphrase(), SystemRandom()),
        SystemEnvironment());
    std::filesystem::remove(source);
    return;
  }
  std::unique_ptr<KeyFile> keys;
  if (layout == Layout::Ini) {
    fixture::WriteFileText(path, "[RDH]\r\n");
    keys = Load(layout, path, WideString());
  } else {
    std::filesystem::remove(path);
    keys = CreateNativeKeyFile(
        path, [](NativeKeyFile& file) { file.ChangePassphrase(OldPassphrase()); },
        SystemEnvironment());
  }
  keys->PutBankCode(Wide(u"12030000"), true);
  keys->PutUserID(Wide(u"USER1"), true);
  keys->PutKey(TestKeyRecord(0, KeyStatus::Active, 1, 1), kUserCipherKey, true);
  keys->PutKey(TestKeyRecord(1, KeyStatus::Active, 1, 1), kUserSignatureKey, true);
  if (layout == Layout::Native) {
    keys->PutKey(TestKeyRecord(2, KeyStatus::Inactive, 2, 1), kNewUserCipherKey, true);
  }
}

struct Case {
  const char* name;
  Layout layout;
  std::function<void(KeyFile&)> change;
  // Two writes, each whole: between them the new key is active and still
  // pending.
  bool twoWrites = false;
};

void Activate142(KeyFile& keys) {
  RsaKeyRecord record = keys.GetKey(kNewUserCipherKey);
  record.status = KeyStatus::Active;
  keys.PutKey(record, kUserCipherKey, true);
  keys.PutKey(RsaKeyRecord(), kNewUserCipherKey, true);
}

const Case kCases[] = {
    {"ini-genkey", Layout::Ini,
     [](KeyFile& k) {
       k.PutKey(TestKeyRecord(3, KeyStatus::Active, 2, 1), kUserSignatureKey, true);
     }},
    {"ini-set", Layout::Ini, [](KeyFile& k) { k.PutCustomerID(Wide(u"CUSTOMER2"), true); }},
    {"ini-erase", Layout::Ini, [](KeyFile& k) { k.PutKey(RsaKeyRecord(), kUserCipherKey, true); }},
    {"native-genkey", Layout::Native,
     [](KeyFile& k) {
       k.PutKey(TestKeyRecord(3, KeyStatus::Inactive, 2, 1), kNewUserSignatureKey, true);
     }},
    {"native-passwd", Layout::Native, [](KeyFile& k) { k.ChangePassphrase(NewPassphrase()); }},
    {"native-activate-142", Layout::Native, Activate142, true},
    {"standard-genkey", Layout::Standard,
     [](KeyFile& k) {
       k.PutKey(TestKeyRecord(3, KeyStatus::Active, 2, 1), kUserSignatureKey, true);
     }},
    {"standard-set", Layout::Standard,
     [](KeyFile& k) { k.PutCustomerID(Wide(u"CUSTOMER2"), true); }},
    {"standard-passwd", Layout::Standard, [](KeyFile& k) { k.ChangePassphrase(NewPassphrase()); }},
};

const Case* FindCase(const std::string& name) {
  for (const Case& c : kCases) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

// The child's task: "CASE N PATH".
TEST(KeyFileKillChild, DISABLED_ChangesUntilKilled) {
  const char* task = std::getenv(kChildVariable);
  if (task == nullptr) GTEST_SKIP() << "runs as a child process only";
  const std::string text(task);
  const std::size_t first = text.find(' ');
  const std::size_t second = text.find(' ', first + 1);
  const Case* c = FindCase(text.substr(0, first));
  ASSERT_NE(c, nullptr);
  const int n = std::atoi(text.substr(first + 1, second - first - 1).c_str());
  const std::string path = text.substr(second + 1);
  std::unique_ptr<KeyFile> keys = Load(c->layout, path, OldPassphrase());
  fixture::KillAtIoStep(n);
  c->change(*keys);
  fixture::KillAtIoStep(0);
}

// What a file holds, for comparing old, new and what a kill left.
struct Content {
  bool opened = false;
  bool newPassphrase = false;
  std::string customerId;
  std::vector<std::string> keys;  // status, number, version, modulus, exponent
  friend bool operator==(const Content&, const Content&) = default;
};

constexpr KeyId kAllKeys[] = {kUserCipherKey,       kUserSignatureKey, kNewUserCipherKey,
                              kNewUserSignatureKey, kBankCipherKey,    kBankSignatureKey};

Content Read(Layout layout, const std::string& path) {
  Content content;
  std::unique_ptr<KeyFile> keys;
  for (const WideString* passphrase : {&OldPassphrase(), &NewPassphrase()}) {
    if (CatchFailure([&] { keys = Load(layout, path, *passphrase); }) == Failure()) {
      content.opened = true;
      content.newPassphrase = passphrase == &NewPassphrase();
      break;
    }
  }
  if (!content.opened) return content;
  content.customerId = NarrowLowBytes(keys->GetCustomerID());
  for (const KeyId keyId : kAllKeys) {
    const RsaKeyRecord key = keys->GetKey(keyId);
    content.keys.push_back(std::to_string(key.status) + " " + std::to_string(key.keyNumber) + " " +
                           std::to_string(key.keyVersion) + " " + fixture::HexText(key.modulus) +
                           " " + fixture::HexText(key.exponent));
  }
  return content;
}

// Every key that is not Empty is one of the test keys, whole: a modulus
// with its own private exponent.
void ExpectWholeKeys(const Content& content) {
  for (const std::string& key : content.keys) {
    if (key.rfind(std::to_string(KeyStatus::Empty) + " ", 0) == 0) continue;
    bool known = false;
    for (std::size_t i = 0; i < fixture::kTestKeyCount; ++i) {
      const std::string pair = fixture::HexText(fixture::TestKey(i).Modulus()) + " " +
                               fixture::HexText(fixture::TestKey(i).PrivateExponent());
      known = known || key.find(pair) != std::string::npos;
    }
    EXPECT_TRUE(known) << "a key pair that does not belong together: " << key;
  }
}

TEST(KeyFileKill, AChangeKilledAtAnyStepLeavesTheOldOrTheNewFile) {
  for (const Case& c : kCases) {
    fixture::TempFolder folder;
    const std::string path = folder.File("key.rdh");
    WriteStart(c.layout, path);
    const Content before = Read(c.layout, path);
    ASSERT_TRUE(before.opened) << c.name;
    Content after;
    {
      fixture::TempFolder scratch;
      const std::string copy = scratch.File("key.rdh");
      WriteStart(c.layout, copy);
      c.change(*Load(c.layout, copy, OldPassphrase()));
      after = Read(c.layout, copy);
    }
    ASSERT_NE(before, after) << c.name;

    bool finished = false;
    for (int n = 1; !finished; ++n) {
      SCOPED_TRACE(std::string(c.name) + " killed at step " + std::to_string(n));
      ASSERT_LT(n, 40);
      WriteStart(c.layout, path);
      const int exit = fixture::RunTestInChild(
          kChild, kChildVariable, std::string(c.name) + " " + std::to_string(n) + " " + path);
      finished = exit == 0;
      const Content found = Read(c.layout, path);
      ExpectWholeKeys(found);
      if (finished) {
        EXPECT_EQ(found, after);
      } else if (c.twoWrites) {
        EXPECT_TRUE(found.opened);
      } else {
        EXPECT_TRUE(found == before || found == after);
      }
      // The next write of the file leaves nothing beside it.
      Load(c.layout, path, found.newPassphrase ? NewPassphrase() : OldPassphrase())
          ->PutCommunicationsService(Wide(u"2"), true);
      EXPECT_EQ(folder.Names(), std::vector<std::string>{"key.rdh"});
    }
  }
}

}  // namespace
