// Two key-file objects on one INI file, writing from two threads at once
// (two media of one host, or of two hosts, on one file): every write
// succeeds, and none loses another's acknowledged value, since each write
// changes only its own values, in the content it reads under the file's
// lock, and waits for the other's lock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "fixtures/failure.h"
#include "fixtures/scratch_file.h"
#include "fixtures/temp_folder.h"
#include "fixtures/test_keys.h"
#include "keyfile/ini_key_file.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;
using namespace vmzim::keyfile;

namespace {

using fixture::CatchFailure;
using fixture::Failure;
using fixture::TestKeyRecord;

std::unique_ptr<IniKeyFile> Load(const std::string& path) {
  auto keys = std::make_unique<IniKeyFile>(fixture::OpenExclusive(path), SystemEnvironment());
  keys->Load(WidenLatin1(path), WideString(), WideString());
  return keys;
}

constexpr int kRounds = 40;

// Writes its own text field and its own key, round after round; counts the
// failures.
struct Writer {
  ContactField field;
  KeyId keyId;
  std::size_t firstTestKey;
  int failures = 0;

  void Run(IniKeyFile& keys) {
    for (int round = 0; round < kRounds; ++round) {
      const WideString text = WidenLatin1("round " + std::to_string(round));
      if (CatchFailure([&] { keys.PutField(field, text, true); }) != Failure()) ++failures;
      const RsaKeyRecord key =
          TestKeyRecord(firstTestKey + round % 2, KeyStatus::Active, 1, round + 1);
      if (CatchFailure([&] { keys.PutKey(key, keyId, true); }) != Failure()) ++failures;
    }
  }
};

TEST(SharedIniFile, TwoWritersLoseNothing) {
  fixture::TempFolder folder;
  const std::string path = folder.File("shared.ini");
  fixture::WriteFileText(path, "[RDH]\r\nBankCode=12030000\r\n");
  std::unique_ptr<IniKeyFile> first = Load(path);
  std::unique_ptr<IniKeyFile> second = Load(path);
  Writer a{ContactField::UserID, kUserSignatureKey, 0};
  Writer b{ContactField::CustomerID, kUserCipherKey, 2};
  std::thread other([&] { b.Run(*second); });
  a.Run(*first);
  other.join();
  EXPECT_EQ(a.failures, 0);
  EXPECT_EQ(b.failures, 0);

  const std::unique_ptr<IniKeyFile> after = Load(path);
  const WideString lastText = WidenLatin1("round " + std::to_string(kRounds - 1));
  const std::u16string last(lastText.View());
  EXPECT_EQ(after->GetUserID().View(), last);
  EXPECT_EQ(after->GetCustomerID().View(), last);
  EXPECT_EQ(after->GetBankCode().View(), u"12030000") << "nobody's value is lost";
  const RsaKeyRecord signature = after->GetKey(kUserSignatureKey);
  const RsaKeyRecord cipher = after->GetKey(kUserCipherKey);
  EXPECT_EQ(signature.keyVersion, kRounds);
  EXPECT_EQ(signature.modulus, fixture::TestKey((kRounds - 1) % 2).Modulus());
  EXPECT_EQ(cipher.keyVersion, kRounds);
  EXPECT_EQ(cipher.modulus, fixture::TestKey(2 + (kRounds - 1) % 2).Modulus());
}

}  // namespace
