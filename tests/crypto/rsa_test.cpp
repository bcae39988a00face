/*
 * Runs the raw RSA operations on fixed-width blocks and compares whole output blocks with known
 * answers. Vectors are parsed from hex, passed through the public or private operation and turned
 * back to hex for comparison. The public operation takes only modulus and input, while the private
 * one also takes d and returns a status that is checked with the bytes. Where zeros are expected,
 * the output is usually filled with 0xEE first, so a result that was never written cannot pass.
 */
#include "crypto/rsa.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "crypto/rsa_blocks.h"
#include "crypto/rsa_test_vectors.h"
#include "crypto/test_bytes.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;

namespace {

using test::Rsa;
using test::Small;

TEST(RsaPublicOperation, MatchesPythonPow) {
  for (const RsaTestKey& key : kRsaTestKeys) {
    const RsaBlock n = Rsa(key.n);
    for (const ExponentiationCase& c : key.publicCases) {
      RsaBlock out{};
      RsaPublicOperation(n, Rsa(c.input), out);
      EXPECT_EQ(test::Hex(out), c.output) << key.name << " input " << c.input;
    }
  }
}

// 0 and 1 stay the same under any power. The 0xEE fill shows that the zero block is really
// written.
TEST(RsaPublicOperation, ZeroAndOneAreFixedPoints) {
  const RsaBlock n = Rsa(kRsaTestKeys[0].n);
  RsaBlock out;
  out.fill(0xEE);
  RsaPublicOperation(n, Small(0), out);
  EXPECT_EQ(out, Small(0));
  RsaPublicOperation(n, Small(1), out);
  EXPECT_EQ(out, Small(1));
}

// Both rounds must give the same bytes, so the blinding has to cancel out completely.
TEST(RsaPrivateOperation, MatchesPythonPowThroughTheBlinding) {
  for (const RsaTestKey& key : kRsaTestKeys) {
    const RsaBlock n = Rsa(key.n);
    const RsaBlock d = Rsa(key.d);
    for (int round = 0; round < 2; ++round) {  // a fresh blinding factor each time
      for (const ExponentiationCase& c : key.privateCases) {
        RsaBlock out{};
        EXPECT_EQ(RsaPrivateOperation(platform::SystemRandom(), nullptr, n, d, Rsa(c.input), out),
                  PrivateResult::Done);
        EXPECT_EQ(test::Hex(out), c.output) << key.name << " input " << c.input;
      }
    }
  }
}

// The plain power with such an exponent fails the check with e: the
// operation reports it and writes zeros, never the unchecked value.
TEST(RsaPrivateOperation, ExponentOfNoKeyFailsWithZeroBytes) {
  for (const RsaTestKey& key : kRsaTestKeys) {
    for (const ExponentiationCase& c : key.wrongDCases) {
      RsaBlock out;
      out.fill(0xEE);
      EXPECT_EQ(RsaPrivateOperation(platform::SystemRandom(), nullptr, Rsa(key.n), Rsa(key.wrongD),
                                    Rsa(c.input), out),
                PrivateResult::NotAKey);
      EXPECT_EQ(out, Small(0)) << key.name << " input " << c.input;
    }
  }
}

TEST(RsaPrivateOperation, SmallModuliAndExponents) {
  RsaBlock out{};
  // n = 55 = 5 * 11: 65537 = 17 mod lambda = 20, and d = 13 is its inverse.
  EXPECT_EQ(
      RsaPrivateOperation(platform::SystemRandom(), nullptr, Small(55), Small(13), Small(7), out),
      PrivateResult::Done);
  EXPECT_EQ(out, Small(2));
  EXPECT_EQ(
      RsaPrivateOperation(platform::SystemRandom(), nullptr, Small(55), Small(13), Small(0), out),
      PrivateResult::Done);
  EXPECT_EQ(out, Small(0));
  // The input 62 is not below the modulus; it counts as 62 - 55 = 7 and so gives 2 again.
  EXPECT_EQ(RsaPrivateOperation(platform::SystemRandom(), nullptr, Small(55), Small(13),
                                Small(55 + 7), out),
            PrivateResult::Done);  // reduced
  EXPECT_EQ(out, Small(2));
  // No RSA modulus (1, even) and the exponent 0 are no keys.
  const struct {
    RsaBlock n, d;
  } noKeys[] = {{Small(1), Small(3)}, {Small(2), Small(5)}, {Rsa(kRsaTestKeys[0].n), Small(0)}};
  for (const auto& noKey : noKeys) {
    // Refilled on each pass, because the case before left zeros that would hide a missing write.
    out.fill(0xEE);
    EXPECT_EQ(
        RsaPrivateOperation(platform::SystemRandom(), nullptr, noKey.n, noKey.d, Small(7), out),
        PrivateResult::NotAKey);
    EXPECT_EQ(out, Small(0));
  }
}

TEST(RsaPrivateOperation, InvertsThePublicOperation) {
  const RsaTestKey& key = kRsaTestKeys[0];
  const RsaBlock n = Rsa(key.n);
  const RsaBlock d = Rsa(key.d);
  RsaBlock m{};
  // The 16 leading bytes stay zero, which keeps m below the 768-bit modulus. A larger m would come
  // back reduced and differ from the original.
  for (std::size_t i = 16; i < m.size(); ++i) m[i] = static_cast<std::uint8_t>(i * 37);
  RsaBlock c{};
  RsaBlock back{};
  RsaPublicOperation(n, m, c);
  // An assertion that stops the test, as the comparison of back means nothing after a failure.
  ASSERT_EQ(RsaPrivateOperation(platform::SystemRandom(), nullptr, n, d, c, back),
            PrivateResult::Done);
  EXPECT_EQ(back, m);
}

// Hosts call from several threads (one medium each): the library's one-time
// set-up and the secure memory of the private operation are shared. Run
// first in its process, the threads also race for the set-up.
TEST(RsaPrivateOperation, ThreadsComputeIndependently) {
  const RsaTestKey& key = kRsaTestKeys[0];
  const RsaBlock n = Rsa(key.n);
  const RsaBlock d = Rsa(key.d);
  constexpr int kThreads = 8;
  constexpr int kRounds = 20;
  // Each thread counts in its own element, so the counters need no lock.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it. The references stay valid since
    // the threads are joined before the locals go away.
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        RsaBlock m{};
        for (std::size_t i = 8; i < m.size(); ++i) {
          // The term t * 7 gives threads in the same round different messages, so a mix-up of
          // shared state would show as a wrong result.
          m[i] = static_cast<std::uint8_t>(i * 31 + t * 7 + round);
        }
        RsaBlock c{};
        RsaBlock back{};
        RsaPublicOperation(n, m, c);
        if (RsaPrivateOperation(platform::SystemRandom(), nullptr, n, d, c, back) !=
                PrivateResult::Done ||
            back != m)
          ++wrong[t];
      }
    });
  }
  // Joining comes before the counters are read; a thread destroyed while still joinable would also
  // end the process.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}

TEST(RsaOperations, ZeroModulusWritesZeroBytesAndFailsThePrivateOperation) {
  const RsaBlock zero{};
  RsaBlock out;
  out.fill(0xEE);
  RsaPublicOperation(zero, Small(5), out);
  EXPECT_EQ(out, zero);
  // The public operation has just left zeros here, so the fill is needed again.
  out.fill(0xEE);
  EXPECT_EQ(RsaPrivateOperation(platform::SystemRandom(), nullptr, zero, Small(3), Small(5), out),
            PrivateResult::NotAKey);
  EXPECT_EQ(out, zero);
}

TEST(ModulusBitLength, CountsFromTheFirstSignificantBit) {
  EXPECT_EQ(ModulusBitLength(Rsa(kRsaTestKeys[0].n).data(), kRsaBytes), 768u);
  // The second key is 760 = 95 * 8 bits long: leading zero bytes of the block do not count.
  EXPECT_EQ(ModulusBitLength(Rsa(kRsaTestKeys[1].n).data(), kRsaBytes), 760u);
  EXPECT_EQ(ModulusBitLength(Small(1).data(), kRsaBytes), 1u);
  EXPECT_EQ(ModulusBitLength(Small(0x80).data(), kRsaBytes), 8u);
  EXPECT_EQ(ModulusBitLength(Small(0).data(), kRsaBytes), 0u);
  // With the length 0 nothing may be read through the null pointer.
  EXPECT_EQ(ModulusBitLength(nullptr, 0), 0u);
}

TEST(ComputePrivateExponent, InverseModuloTheProductOfPMinus1AndQMinus1) {
  // For the 760-bit key the inverse modulo lcm(p - 1, q - 1) differs from d.
  for (const RsaTestKey& key : kRsaTestKeys) {
    RsaBlock d{};
    ComputePrivateExponent(Rsa(key.p).data(), Rsa(key.q).data(), kRsaBytes, d.data(), kRsaBytes);
    EXPECT_EQ(test::Hex(d), key.d) << key.name;
  }
  // p = 61, q = 53: 65537 = 17 mod 3120, and 17 * 2753 = 1 mod 3120.
  const std::uint8_t p[] = {61};
  const std::uint8_t q[] = {53};
  std::uint8_t d[4];
  // The 4-byte output is big-endian and padded on the left: 2753 is 0x0AC1. The inverse modulo
  // lcm(60, 52) = 780 would be 413, so this case also tells the two moduli apart.
  ComputePrivateExponent(p, q, 1, d, sizeof d);
  EXPECT_EQ(test::Hex(d, sizeof d), "00000AC1");
}

TEST(ComputePrivateExponent, NoInverseGivesZeroBytes) {
  struct Case {
    const char* what;
    std::uint8_t p[3];
    std::uint8_t q[3];
  };
  // In the first row p is 0x010002 = 65538, so p - 1 is 65537 itself and shares that factor with
  // the exponent. With p = 1 the product (p - 1)(q - 1) is 0, and with p = q = 2 it is 1.
  const Case cases[] = {
      {"65537 divides p - 1", {0x01, 0x00, 0x02}, {0x00, 0x00, 0x35}},
      {"p = 1", {0x00, 0x00, 0x01}, {0x00, 0x00, 0x35}},
      {"q = 0", {0x00, 0x00, 0x3D}, {0x00, 0x00, 0x00}},
      {"p = q = 2", {0x00, 0x00, 0x02}, {0x00, 0x00, 0x02}},
  };
  for (const Case& c : cases) {
    // The output is longer than the 3-byte factors, and all eight bytes have to be cleared.
    std::uint8_t d[8];
    std::fill(std::begin(d), std::end(d), 0xEE);
    ComputePrivateExponent(c.p, c.q, 3, d, sizeof d);
    EXPECT_EQ(test::Hex(d, sizeof d), "0000000000000000") << c.what;
  }
}

}  // namespace
