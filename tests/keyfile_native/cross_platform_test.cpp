// A native key file written by one build opens unchanged in every other:
// the Linux build wrote data/reference.rdh, which is compiled in, and every
// build both writes the same bytes and reads the checked-in ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fixtures/temp_folder.h"
#include "fixtures/test_keys.h"
#include "native_fixture.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;
using namespace vmzim::keyfile;

namespace native_test {
namespace {

const std::vector<std::uint8_t> kReferenceFile = {
#include "reference_native.inc"
};

const WideString& ReferencePassphrase() {
  static const WideString passphrase = Wide(u"Referenz-Passphrase \u00E4");
  return passphrase;
}

TEST_F(NativeFileTest, ThisBuildWritesTheReferenceFile) {
  WriteFullFile(ReferencePassphrase());
  EXPECT_EQ(Bytes(), kReferenceFile);
}

TEST_F(NativeFileTest, TheReferenceFileLoads) {
  ASSERT_EQ(kReferenceFile.size(), 2358u);
  SetBytes(kReferenceFile);
  std::unique_ptr<NativeKeyFile> file = Open(ReferencePassphrase());
  EXPECT_EQ(file->GetStatus(), 2);
  EXPECT_EQ(file->GetUserID().View(), u"USER1");
  EXPECT_EQ(file->GetCommunicationsAddress().View(), u"hbci.example.com");
  const RsaKeyRecord cipher = file->GetKey(kUserCipherKey);
  EXPECT_EQ(cipher.status, KeyStatus::Active);
  EXPECT_EQ(cipher.keyNumber, 1);
  EXPECT_EQ(cipher.modulus, fixture::TestKey(0).Modulus());
  EXPECT_EQ(cipher.exponent, fixture::TestKey(0).PrivateExponent());
  EXPECT_EQ(file->GetKey(kNewUserSignatureKey).exponent, fixture::TestKey(3).PrivateExponent());
  EXPECT_EQ(file->GetKey(kBankCipherKey).modulus, fixture::TestKey(5).Modulus());
  file.reset();
  EXPECT_EQ(Bytes(), kReferenceFile) << "loading changes nothing in a canonical file";
}

// Writes the file this build makes into the working folder, to check it in
// as tests/keyfile_native/data/reference.rdh:
//   keyfile_native_tests --gtest_also_run_disabled_tests --gtest_filter=*DISABLED_Write*
TEST_F(NativeFileTest, DISABLED_WriteTheReferenceFile) {
  WriteFullFile(ReferencePassphrase());
  fixture::WriteFileBytes("reference.rdh", Bytes());
}

}  // namespace
}  // namespace native_test
