// A native key file made by one build opens unchanged with every other:
// the checked-in file was written by the Linux build from the INI file with
// the known key, then given the passphrase below. Every build opens it and
// writes the same bytes from the same source.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "key_file_fixtures.h"
#include "keyfile/key_file.h"
#include "medium_host.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;
using namespace vmzim::keyfile;
using namespace vmzim::medium;
using namespace vmzim::com;

namespace {

constexpr std::u16string_view kCrossPassphrase = u"Linux-Wine-2358";

const std::vector<std::uint8_t> kCheckedInNativeFile = {
#include "cross_platform_native.inc"
};

// The native file this build makes from the INI file with the known key.
std::vector<std::uint8_t> ProduceNativeFile() {
  MemoryKeyFiles files;
  files.Put("known.ini", KnownKeyIniText());
  {
    MediumHost host(files.Env());
    EXPECT_EQ(host.AuthenticateFile("known.ini", u""), S_OK);
    SaveAsNative(host, "cross.rdh");
    EXPECT_EQ(host.Call(&SecurityMedium::ChangePassphrase, kCrossPassphrase), S_OK);
  }
  return files.Bytes("cross.rdh");
}

TEST(CrossPlatformNativeFile, CheckedInFileOpensWithItsContactAndKeys) {
  ASSERT_EQ(kCheckedInNativeFile.size(), 2358u);
  MemoryKeyFiles files;
  files.Put("linux.rdh", kCheckedInNativeFile);
  MediumHost host(files.Env());
  ASSERT_EQ(host.AuthenticateFile("linux.rdh", kCrossPassphrase), S_OK);
  ExpectContact(host, kIniContact);
  EXPECT_EQ(host.Text(u"Status"), u"2");
  EXPECT_EQ(KeySummary(host, kUserCipherKey), u"16/2/3/" + std::u16string(known_key::kModulus));
  EXPECT_EQ(KeySummary(host, kBankSignatureKey), u"7/1/1/" + std::u16string(known_key::kModulus));

  const Answer sessionKey =
      host.Call(&SecurityMedium::DecryptSessionKey, kUserCipherKey, known_key::kCryptogram);
  EXPECT_EQ(sessionKey.text, std::u16string(known_key::kSessionKey));
  const std::u16string digest = u"A9993E364706816ABA3E25717850C26C9CD0D89D";
  for (const std::u16string_view mode : {u"RSA", u"ISO9796"}) {
    ASSERT_EQ(host.Call(&SecurityMedium::PutParameter, u"SignatureMode", mode), S_OK);
    const Answer signature =
        host.Call(&SecurityMedium::SignMessageDigest, kUserSignatureKey, digest);
    ASSERT_EQ(signature.hr, S_OK);
    EXPECT_EQ(
        host.Call(&SecurityMedium::VerifySignature, kBankSignatureKey, digest, *signature.text)
            .good,
        VARIANT_TRUE);
  }
}

TEST(CrossPlatformNativeFile, ThisBuildWritesTheSameBytes) {
  EXPECT_EQ(ProduceNativeFile(), kCheckedInNativeFile);
}

// Writes the file this build makes into the working folder (on disk, as it
// is meant to be checked in) as tests/medium/data/cross_platform_native.rdh:
//   medium_tests --gtest_also_run_disabled_tests --gtest_filter=*DISABLED_Produce*
TEST(CrossPlatformNativeFile, DISABLED_ProduceTheCheckedInFile) {
  WriteFileBytes("cross_platform_native.rdh", ProduceNativeFile());
}

}  // namespace
