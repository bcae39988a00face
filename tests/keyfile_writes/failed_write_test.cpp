// A write that fails changes nothing, in memory or on disk: for each setter
// of the writable layouts (native, INI, standard), failed at each of its writes, flushes and
// renames in turn, memory still holds what the file holds, the file opens
// as before, and the next write that succeeds stores nothing but its own
// change, so the key the bank knows is never replaced by one that a failed
// call left behind.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fixtures/failure.h"
#include "fixtures/io_faults.h"
#include "fixtures/scratch_file.h"
#include "fixtures/test_keys.h"
#include "keyfile/ini_key_file.h"
#include "keyfile/native_key_file.h"
#include "keyfile/standard_key_file.h"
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
using platform::MemoryFiles;

const WideString& Passphrase() {
  static const WideString passphrase = Wide(u"Geheim");
  return passphrase;
}

// One writable layout: where its file lives, how it is made and loaded.
struct Layout {
  const char* name;
  std::string path;
  std::function<std::unique_ptr<KeyFile>(MemoryFiles&, const std::string&)> load;
  std::function<void(MemoryFiles&, const std::string&)> make;
};

std::unique_ptr<KeyFile> LoadNative(MemoryFiles& files, const std::string& path) {
  auto keys = std::make_unique<NativeKeyFile>(fixture::OpenExclusive(path, files),
                                              Environment{files, SystemRandom()});
  keys->Load(WidenLatin1(path), WideString(), Passphrase());
  return keys;
}

std::unique_ptr<KeyFile> LoadIni(MemoryFiles& files, const std::string& path) {
  auto keys = std::make_unique<IniKeyFile>(fixture::OpenExclusive(path, files),
                                           Environment{files, SystemRandom()});
  keys->Load(WidenLatin1(path), WideString(), WideString());
  return keys;
}

std::unique_ptr<KeyFile> LoadStandard(MemoryFiles& files, const std::string& path) {
  auto keys = std::make_unique<StandardKeyFile>(fixture::OpenExclusive(path, files),
                                                Environment{files, SystemRandom()});
  keys->Load(WidenLatin1(path), WideString(), Passphrase());
  return keys;
}

// The contact and the four keys that the layouts store.
void Fill(KeyFile& keys) {
  keys.PutStatus(2, true);
  keys.PutCountryCode(Wide(u"280"), true);
  keys.PutBankCode(Wide(u"12030000"), true);
  keys.PutUserID(Wide(u"USER1"), true);
  keys.PutKey(TestKeyRecord(0, KeyStatus::Active, 1, 1), kUserCipherKey, true);
  keys.PutKey(TestKeyRecord(1, KeyStatus::Active, 1, 1), kUserSignatureKey, true);
  keys.PutKey(TestKeyRecord(4, KeyStatus::Active, 1, 1), kBankSignatureKey, true);
}

const Layout kLayouts[] = {
    {"native", "keys/key.rdh", LoadNative,
     [](MemoryFiles& files, const std::string& path) {
       CreateNativeKeyFile(
           path,
           [](NativeKeyFile& keys) {
             keys.ChangePassphrase(Passphrase());
             Fill(keys);
           },
           Environment{files, SystemRandom()});
     }},
    {"INI", "keys/key.ini", LoadIni,
     [](MemoryFiles& files, const std::string& path) {
       files.SetBytes(path, {'[', 'R', 'D', 'H', ']', '\r', '\n'});
       Fill(*LoadIni(files, path));
     }},
    {"standard", "keys/key.key", LoadStandard,
     [](MemoryFiles& files, const std::string& path) {
       // The copy of a native file made as above.
       const std::string native = path + "-source.rdh";
       auto source = CreateNativeKeyFile(
           native,
           [](NativeKeyFile& keys) {
             keys.ChangePassphrase(Passphrase());
             Fill(keys);
           },
           Environment{files, SystemRandom()});
       CreateStandardCopy(
           *source, path,
           standard_protection::DeriveNewFileKeys(2, 10000, Passphrase(), SystemRandom()),
           Environment{files, SystemRandom()});
       source.reset();
       files.RemoveFile(native);
     }},
};

constexpr KeyId kStoredKeys[] = {kUserCipherKey, kUserSignatureKey, kBankSignatureKey,
                                 kBankCipherKey};
constexpr KeyId kAllKeys[] = {kUserCipherKey, kUserSignatureKey, kBankSignatureKey,
                              kBankCipherKey, kNewUserCipherKey, kNewUserSignatureKey};

// What an object holds: the status, the texts and the keys' every byte.
std::string Contents(KeyFile& keys, std::span<const KeyId> keyIds) {
  std::string text = "status " + std::to_string(keys.GetStatus());
  for (std::size_t i = 0; i < kContactFieldCount; ++i) {
    text += "|" + NarrowLowBytes(keys.GetField(static_cast<ContactField>(i)));
  }
  for (const KeyId keyId : keyIds) {
    const RsaKeyRecord key = keys.GetKey(keyId);
    text += "|" + std::to_string(keyId) + ":" + std::to_string(key.status) + "/" +
            std::to_string(key.keyNumber) + "/" + std::to_string(key.keyVersion) + "/" +
            fixture::HexText(key.modulus) + "/" + fixture::HexText(key.exponent);
  }
  return text;
}

// What the file holds, as the next process loads it.
std::string StoredContents(const Layout& layout, const MemoryFiles& files) {
  MemoryFiles next;
  next.SetBytes(layout.path, files.GetBytes(layout.path));
  return Contents(*layout.load(next, layout.path), kStoredKeys);
}

struct Setter {
  const char* what;
  std::function<void(KeyFile&)> change;
};

// The changes the medium makes: a new key as GeneratePrivateKey stores it,
// the key change of ActivateKey(143), a status, a text and the passphrase.
const Setter kSetters[] = {
    {"a generated key",
     [](KeyFile& keys) {
       keys.PutKey(TestKeyRecord(2, KeyStatus::Inactive, 1, 1), kUserSignatureKey, true);
     }},
    {"a key change",
     [](KeyFile& keys) {
       keys.PutKeyChange(TestKeyRecord(3, KeyStatus::Active, 1, 2), kUserSignatureKey,
                         kNewUserSignatureKey);
     }},
    {"an imported bank key",
     [](KeyFile& keys) {
       keys.PutKey(TestKeyRecord(5, KeyStatus::Inactive, 2, 1), kBankCipherKey, true);
     }},
    {"the status", [](KeyFile& keys) { keys.PutStatus(5, true); }},
    {"a text", [](KeyFile& keys) { keys.PutCustomerID(Wide(u"CUSTOMER2"), true); }},
    {"the passphrase", [](KeyFile& keys) { keys.ChangePassphrase(Wide(u"neu")); }},
};

TEST(FailedWrites, LeaveMemoryAndFileAsTheyWereAndTheNextWriteStoresOnlyItself) {
  for (const Layout& layout : kLayouts) {
    MemoryFiles made;
    layout.make(made, layout.path);
    const MemoryFiles::Bytes original = made.GetBytes(layout.path);
    for (const Setter& setter : kSetters) {
      for (const fixture::IoFault& fault : fixture::kIoFaults) {
        if (fault.stop) continue;  // the kills are the kill tests' business
        bool finished = false;
        for (int n = 1; !finished; ++n) {
          SCOPED_TRACE(std::string(layout.name) + ", " + setter.what + ", " + fault.what + " " +
                       std::to_string(n));
          ASSERT_LT(n, 20);
          MemoryFiles files;
          files.SetBytes(layout.path, original);
          std::unique_ptr<KeyFile> keys = layout.load(files, layout.path);
          // A pending new signature key in memory, as GeneratePrivateKey(143) leaves it.
          keys->PutKey(TestKeyRecord(3, KeyStatus::Inactive, 1, 2), kNewUserSignatureKey, true);
          const std::string before = Contents(*keys, kAllKeys);
          const std::string stored = StoredContents(layout, files);
          const MemoryFiles::Bytes bytesBefore = files.GetBytes(layout.path);

          files.FailAt(fault.step, files.Steps(fault.step) + n);
          const Failure failure = CatchFailure([&] { setter.change(*keys); });
          files.FailAt(fault.step, 0);
          finished = failure == Failure();
          if (finished) continue;

          EXPECT_EQ(Contents(*keys, kAllKeys), before) << "memory as before the call";
          EXPECT_EQ(files.GetBytes(layout.path), bytesBefore) << "the file as before";
          EXPECT_EQ(files.Paths(), std::vector<std::string>{layout.path}) << "nothing beside";
          // The next write succeeds and brings nothing of the failed one.
          ASSERT_EQ(CatchFailure([&] { keys->PutBankCode(Wide(u"99999999"), true); }), Failure());
          std::string expected = stored;
          const std::string oldBankCode = "|12030000|";
          expected.replace(expected.find(oldBankCode), oldBankCode.size(), "|99999999|");
          EXPECT_EQ(StoredContents(layout, files), expected);
        }
      }
    }
  }
}

}  // namespace
