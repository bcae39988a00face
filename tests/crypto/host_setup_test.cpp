// A host that set libgcrypt up itself, with no secure-memory pool of its
// own, before the component first runs: the component keeps that set-up and
// every primitive still works.
#include <gcrypt.h>
#include <gtest/gtest.h>

#include "crypto/key_generation.h"
#include "crypto/mdc2.h"
#include "crypto/ripemd160.h"
#include "crypto/rsa.h"
#include "crypto/test_bytes.h"
#include "crypto/triple_des.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;

namespace {

// Plays the host's part by completing libgcrypt's initialization before any test body runs.
class HostWithoutSecureMemory : public ::testing::Environment {
 public:
  void SetUp() override {
    // libgcrypt requires this call before others, as it initializes the library's internals; the
    // control call after it then declares the set-up finished.
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  }
};

// Registered during static initialization, ahead of the test run. GoogleTest takes ownership of
// the object and deletes it.
const auto* const kHost = ::testing::AddGlobalTestEnvironment(new HostWithoutSecureMemory);

TEST(HostSetUp, KeptAndEveryPrimitiveWorks) {
  // Confirms the premise: without a finished set-up the rest would test the ordinary start.
  ASSERT_NE(gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P), 0u);
  EXPECT_EQ(test::Hex(Ripemd160("abc", 3)), "8EB208F7E05D987A9B044A8E98C6B087F15A0BFC");
  EXPECT_EQ(test::Hex(Mdc2("Now is the time for all ", 24)), "42E50CD224BACEBA760BDD2BD409281A");

  // Both key halves are equal, so triple DES reduces to single DES and the result is the known
  // single-DES value.
  const auto key = test::Block<kTripleDesKeyBytes>("01010101010101010101010101010101");
  std::uint8_t block[kDesBlockBytes] = {};
  TripleDesCbc cipher = TripleDesCbc::InitEncrypt(key.data());
  cipher.ProcessBlock(block, block);
  EXPECT_EQ(test::Hex(block, sizeof block), "8CA64DE9C1B123A7");

  RsaBlock n{};
  RsaBlock d{};
  ASSERT_TRUE(GenerateRsaKeyPair(platform::SystemRandom(), kRsaBytes, n.data(), d.data()));
  RsaBlock m{};
  // The block is big-endian, so this is the number 42, well below the modulus; the round trip must
  // return exactly it.
  m[kRsaBytes - 1] = 42;
  RsaBlock c{};
  RsaBlock back{};
  RsaPublicOperation(n, m, c);
  EXPECT_EQ(RsaPrivateOperation(platform::SystemRandom(), nullptr, n, d, c, back),
            PrivateResult::Done);
  EXPECT_EQ(back, m);
}

}  // namespace
