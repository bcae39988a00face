// The medium reaches the machine only through the environment it was made
// with: files in memory serve it whole, a random source that fails stops
// every private operation and key generation with E_FAIL (never an
// unblinded answer, never a wrong-passphrase verdict), a deterministic one
// makes the same key twice, and what the private operation keeps for a key
// goes with the key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/private_key_state.h"
#include "key_file_fixtures.h"
#include "medium_host.h"
#include "platform/random_source.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::medium;

namespace {

constexpr std::u16string_view kDigest = u"0123456789ABCDEF0123456789ABCDEF01234567";
constexpr char kIniPath[] = "keys/known.ini";

// The system's source, until the test turns it off.
class SwitchableRandom final : public RandomSource {
 public:
  bool Fill(void* out, std::size_t n) noexcept override {
    return working && SystemRandom().Fill(out, n);
  }
  bool working = true;
};

// A medium on files in memory that hold the known-key INI file.
class MemoryMedium : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.Put(kIniPath, KnownKeyIniText());
    ASSERT_EQ(host_.AuthenticateFile(kIniPath, u""), S_OK);
  }

  MemoryKeyFiles files_;
  SwitchableRandom random_;
  MediumHost host_{Environment{files_.Files(), random_}};
};

// Each operation that needs random numbers, with what a failed source must
// leave: E_FAIL, no answer, and the key file as it was.
struct RandomCase {
  const char* operation;
  HRESULT (*call)(MediumHost& host);
};
const RandomCase kNeedRandom[] = {
    {"SignMessageDigest",
     [](MediumHost& host) {
       return host.Call(&SecurityMedium::SignMessageDigest, kUserSignatureKey, kDigest).hr;
     }},
    {"DecryptSessionKey",
     [](MediumHost& host) {
       return host.Call(&SecurityMedium::DecryptSessionKey, kUserCipherKey, known_key::kCryptogram)
           .hr;
     }},
    {"GeneratePrivateKey 129",
     [](MediumHost& host) {
       return host.Call(&SecurityMedium::GeneratePrivateKey, kUserSignatureKey);
     }},
};

TEST_F(MemoryMedium, FailingRandomSourceGivesEFailAndChangesNothing) {
  const std::vector<std::uint8_t> before = files_.Bytes(kIniPath);
  const std::u16string signatureKey = KeySummary(host_, kUserSignatureKey);
  random_.working = false;
  for (const RandomCase& c : kNeedRandom) {
    EXPECT_EQ(c.call(host_), E_FAIL) << c.operation;
    const ThreadError error = TakeThreadError();
    EXPECT_NE(error.description, MessageDescription(MessageId::DamagedFile))
        << c.operation << ": a failing source is no damaged key";
  }
  EXPECT_EQ(files_.Bytes(kIniPath), before);
  EXPECT_EQ(KeySummary(host_, kUserSignatureKey), signatureKey);
  // The same operations succeed once the source works again.
  random_.working = true;
  for (const RandomCase& c : kNeedRandom) EXPECT_EQ(c.call(host_), S_OK) << c.operation;
}

// A native file's passphrase check runs the private operation: without
// random numbers it cannot tell, and says E_FAIL, not "wrong passphrase".
TEST(MediumEnvironment, NativePassphraseCheckWithoutRandomNumbersFailsWithEFail) {
  MemoryKeyFiles files;
  const std::string file = "generated.rdh";
  files.Put(file, GeneratedNativeFile());
  FailingRandom failing;
  MediumHost host(Environment{files.Files(), failing});
  EXPECT_EQ(host.AuthenticateFile(file, kGeneratedPassphrase), E_FAIL);
  EXPECT_NE(TakeThreadError().description, MessageDescription(MessageId::WrongPassphrase));
  EXPECT_GT(failing.Calls(), 0u);
  MediumHost working(files.Env());
  EXPECT_EQ(working.AuthenticateFile(file, kGeneratedPassphrase), S_OK);
}

// Key generation draws from the environment's source and nothing else.
TEST(MediumEnvironment, DeterministicSourceGeneratesTheSameKey) {
  auto generate = [](std::uint64_t seed) {
    MemoryKeyFiles files;
    files.Put(kIniPath, kEmptyIniText);
    DeterministicRandom random(seed);
    MediumHost host(Environment{files.Files(), random});
    EXPECT_EQ(host.AuthenticateFile(kIniPath, u""), S_OK);
    EXPECT_EQ(host.Call(&SecurityMedium::GeneratePrivateKey, kUserSignatureKey), S_OK);
    return host.Attribute(kUserSignatureKey, kModulusAttribute);
  };
  const std::u16string first = generate(7);
  EXPECT_EQ(first.size(), 192u);
  EXPECT_EQ(generate(7), first);
  EXPECT_NE(generate(8), first);
}

// What the private operation keeps for a key (its factors, its blinding
// pair) stays with the key while it is used, and goes when the key changes
// and when the key file closes.
TEST_F(MemoryMedium, KeptFactorsGoWithTheKeyAndTheKeyFile) {
  const std::size_t baseline = crypto::CountKeptPrivateStates();
  auto sign = [&] {
    EXPECT_EQ(host_.Call(&SecurityMedium::SignMessageDigest, kUserSignatureKey, kDigest).hr, S_OK);
  };
  sign();
  EXPECT_EQ(crypto::CountKeptPrivateStates(), baseline + 1);
  sign();
  EXPECT_EQ(crypto::CountKeptPrivateStates(), baseline + 1) << "kept once per key";
  ASSERT_EQ(host_.Call(&SecurityMedium::GeneratePrivateKey, kUserSignatureKey), S_OK);
  EXPECT_EQ(crypto::CountKeptPrivateStates(), baseline) << "the key changed";
  sign();
  EXPECT_EQ(
      host_.Call(&SecurityMedium::DecryptSessionKey, kUserCipherKey, known_key::kCryptogram).text,
      std::u16string(known_key::kSessionKey));
  EXPECT_EQ(crypto::CountKeptPrivateStates(), baseline + 2);
  // Authenticating anew closes the key file first.
  ASSERT_EQ(host_.AuthenticateFile(kIniPath, u""), S_OK);
  EXPECT_EQ(crypto::CountKeptPrivateStates(), baseline);
  sign();
  host_.Restart();
  EXPECT_EQ(crypto::CountKeptPrivateStates(), baseline) << "the medium went";
}

}  // namespace
