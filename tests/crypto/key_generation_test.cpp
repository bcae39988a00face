#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "crypto/fermat_test.h"
#include "crypto/gcrypt_library.h"
#include "crypto/hmac_drbg.h"
#include "crypto/key_generation.h"
#include "crypto/prime_search.h"
#include "crypto/rsa.h"
#include "crypto/rsa_test_vectors.h"
#include "crypto/test_bytes.h"

namespace {

// --- The prime search against a plain transcription of its definition ---

std::uint64_t PowMod(std::uint64_t base, std::uint64_t exponent, std::uint64_t modulus) {
  std::uint64_t result = 1 % modulus;
  base %= modulus;
  for (; exponent != 0; exponent >>= 1) {
    if (exponent & 1) result = result * base % modulus;
    base = base * base % modulus;
  }
  return result;
}

bool PassesReferenceTest(std::uint64_t a) {
  for (std::uint64_t p = 3; p <= 8191; p += 2) {
    bool prime = true;
    for (std::uint64_t f = 3; f * f <= p; f += 2) {
      if (p % f == 0) {
        prime = false;
        break;
      }
    }
    if (prime && a % p == 0) return false;
  }
  return PowMod(2, a, a) == 2;
}

// 0 when the search fails; bits <= 32.
std::uint64_t ReferenceSearch(unsigned bits, std::uint32_t r) {
  const std::uint64_t low = std::uint64_t{3} << (bits - 2);
  const std::uint64_t high = (std::uint64_t{1} << bits) - 1;
  std::uint64_t a = low + r % (high - low + 1);
  a = a - a % 2 + 1;
  if (a < low) a += 2;
  if (a > high) a -= 2;
  for (;;) {
    if (PassesReferenceTest(a)) return a;
    if (a > high - 2) return 0;
    a += 2;
  }
}

struct PrimeSearchCase {
  const char* what;
  unsigned bits;
  std::uint32_t random;
  std::uint64_t expected;  // 0: no prime up to the top; kReference: as the reference finds
};

constexpr std::uint64_t kReference = ~std::uint64_t{0};

const PrimeSearchCase kPrimeSearch[] = {
    {"start at the bottom", 32, 0, 3221225473},
    {"random start", 32, 0x12345678, kReference},
    {"random start", 32, 0xDEADBEEF, kReference},
    {"random above the span is reduced", 32, 0xFFFFFFFF, kReference},
    // 8563 * 385291: both factors above 8191, 2^n = 2 mod n.
    {"a base-2 Fermat pseudoprime passes", 32, 78021361, 3299246833},
    {"20 bits", 20, 0x000ABCDE, kReference},
    {"16 bits, a prime just below the top", 16, 16367, 65519},
    {"16 bits, no prime between 65523 and 65535", 16, 16371, 0},
};

TEST(SearchPrime, FindsTheFirstCandidateThatPasses) {
  EnsureGcryptReady();
  ASSERT_EQ(PrimeSearchRandomBytes(384), 48u);
  ASSERT_EQ(PrimeSearchRandomBytes(32), 4u);
  for (const PrimeSearchCase& c : kPrimeSearch) {
    const std::uint8_t random[4] = {static_cast<std::uint8_t>(c.random >> 24),
                                    static_cast<std::uint8_t>(c.random >> 16),
                                    static_cast<std::uint8_t>(c.random >> 8),
                                    static_cast<std::uint8_t>(c.random)};
    const std::uint64_t reference = ReferenceSearch(c.bits, c.random);
    if (c.expected != kReference) {
      EXPECT_EQ(reference, c.expected) << c.what;
    }

    const Mpi prime = NewSecretMpi();
    const bool found = SearchPrime(c.bits, random, prime.get());
    EXPECT_EQ(found, reference != 0) << c.what;
    if (!found || reference == 0) continue;
    std::uint8_t bytes[8];
    MpiToBytes(prime.get(), bytes, sizeof bytes);
    std::uint64_t value = 0;
    for (const std::uint8_t b : bytes) value = value << 8 | b;
    EXPECT_EQ(value, reference) << c.what;
  }
}

// --- The Fermat test against libgcrypt's exponentiation ---

Mpi MpiFromHex(const char* hex) {
  const std::vector<std::uint8_t> bytes = test::Bytes(hex);
  return MpiFromBytes(bytes.data(), bytes.size());
}

Mpi MersenneNumber(unsigned exponent) {
  Mpi value = NewMpi();
  gcry_mpi_set_bit(value.get(), exponent);
  gcry_mpi_sub_ui(value.get(), value.get(), 1);
  return value;
}

bool ReferenceFermat(gcry_mpi_t a) {
  const Mpi two = MpiFromUnsigned(2);
  const Mpi power = NewMpi();
  gcry_mpi_powm(power.get(), two.get(), a, a);
  return gcry_mpi_cmp_ui(power.get(), 2) == 0;
}

TEST(FermatTestBase2, PrimesPassAndPseudoprimesToo) {
  EnsureGcryptReady();
  std::vector<Mpi> passing;
  for (const RsaTestKey& key : kRsaTestKeys) {  // 384- and 380-bit primes
    passing.push_back(MpiFromHex(key.p));
    passing.push_back(MpiFromHex(key.q));
  }
  // Mersenne primes from 61 bits (one limb) to 2203 bits (beyond the fixed-size code).
  for (const unsigned exponent : {61u, 89u, 127u, 521u, 607u, 1279u, 2203u}) {
    passing.push_back(MersenneNumber(exponent));
  }
  passing.push_back(MpiFromUnsigned(3299246833ul));  // 8563 * 385291
  for (const Mpi& a : passing) EXPECT_TRUE(PassesFermatTestBase2(a.get())) << gcry_mpi_get_nbits(a.get());

  const Mpi n = MpiFromHex(kRsaTestKeys[0].n);
  EXPECT_FALSE(PassesFermatTestBase2(n.get()));
  const Mpi m2203Plus2 = MersenneNumber(2203);
  gcry_mpi_add_ui(m2203Plus2.get(), m2203Plus2.get(), 2);
  EXPECT_FALSE(PassesFermatTestBase2(m2203Plus2.get()));
}

TEST(FermatTestBase2, AgreesWithLibgcryptOnOddNumbersOfManySizes) {
  EnsureGcryptReady();
  std::uint32_t state = 12345;  // a fixed sequence, so failures repeat
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(state >> 24);
  };
  for (const unsigned bits : {2u, 3u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 100u, 383u, 384u, 385u,
                              512u, 767u, 1024u, 2047u, 2048u, 2049u}) {
    for (int round = 0; round < 3; ++round) {
      std::vector<std::uint8_t> bytes((bits + 7) / 8);
      for (std::uint8_t& b : bytes) b = next();
      const Mpi a = MpiFromBytes(bytes.data(), bytes.size());
      gcry_mpi_clear_highbit(a.get(), bits);
      gcry_mpi_set_bit(a.get(), bits - 1);
      gcry_mpi_set_bit(a.get(), 0);
      if (gcry_mpi_cmp_ui(a.get(), 3) < 0) gcry_mpi_set_bit(a.get(), 1);
      EXPECT_EQ(PassesFermatTestBase2(a.get()), ReferenceFermat(a.get())) << bits << " bits";
      // Fewer significant bits than limbs hold.
      gcry_mpi_clear_bit(a.get(), bits - 1);
      if (gcry_mpi_cmp_ui(a.get(), 3) >= 0) {
        EXPECT_EQ(PassesFermatTestBase2(a.get()), ReferenceFermat(a.get())) << bits << " bits";
      }
    }
  }
}

// --- The generator ---

TEST(HmacDrbg, NistCavpSha256NoReseed) {
  // HMAC_DRBG.rsp, [SHA-256], PredictionResistance = False, no
  // personalisation, no additional input, COUNT = 0: the second generate.
  std::vector<std::uint8_t> seed =
      test::Bytes("CA851911349384BFFE89DE1CBDC46E6831E44D34A4FB935EE285DD14B71A7488");
  const std::vector<std::uint8_t> nonce = test::Bytes("659BA96C601DC69FC902940805EC0CA8");
  seed.insert(seed.end(), nonce.begin(), nonce.end());
  HmacDrbg drbg(seed.data(), seed.size());
  std::array<std::uint8_t, 128> out{};
  ASSERT_TRUE(drbg.Generate(out.data(), out.size()));
  ASSERT_TRUE(drbg.Generate(out.data(), out.size()));
  EXPECT_EQ(test::Hex(out),
            "E528E9ABF2DECE54D47C7E75E5FE302149F817EA9FB4BEE6F4199697D04D5B89"
            "D54FBB978A15B5C443C9EC21036D2460B6F73EBAD0DC2ABA6E624ABF07745BC1"
            "07694BB7547BB0995F70DE25D6B29E2D3011BB19D27676C07162C8B5CCDE0668"
            "961DF86803482CB37ED6D5C0BB8D50CF1F50D476AA0458BDABA806F48BE9DCB8");
}

// --- Key pairs ---

void ExpectWorkingKey(const RsaBlock& n, const RsaBlock& d) {
  EXPECT_GE(n[0], 0x90);
  EXPECT_EQ(n[kRsaBytes - 1] & 1, 1);
  RsaBlock m{};
  for (std::size_t i = 1; i < m.size(); ++i) m[i] = static_cast<std::uint8_t>(i * 101 + 3);
  RsaBlock c{};
  RsaBlock back{};
  RsaPublicOperation(n, m, c);
  RsaPrivateOperation(n, d, c, back);
  EXPECT_EQ(back, m);

  const std::array<std::uint8_t, kDigestBytes> digest = test::Block<kDigestBytes>(
      "00112233445566778899AABBCCDDEEFF01234567");
  for (const SignatureMode mode : {SignatureMode::Iso9796, SignatureMode::Rsa}) {
    RsaBlock signature{};
    SignDigest(digest, kRsaBytes, n.data(), d.data(), mode, signature.data());
    EXPECT_NE(VerifyDigestSignature(digest, kRsaBytes, n.data(), signature.data()), 0);
  }
}

TEST(GenerateRsaKeyPair, TwoCallsGiveDifferentWorkingKeys) {
  RsaBlock n1{}, d1{}, n2{}, d2{};
  ASSERT_TRUE(GenerateRsaKeyPair(kRsaBytes, n1.data(), d1.data()));
  ASSERT_TRUE(GenerateRsaKeyPair(kRsaBytes, n2.data(), d2.data()));
  ExpectWorkingKey(n1, d1);
  ExpectWorkingKey(n2, d2);
  EXPECT_NE(n1, n2);
  EXPECT_NE(d1, d2);
}

TEST(GenerateRsaKeyPair, SmallestLengthGivesAWorkingKey) {
  std::uint8_t n[kMinRsaKeyBytes];
  std::uint8_t d[kMinRsaKeyBytes];
  ASSERT_TRUE(GenerateRsaKeyPair(sizeof n, n, d));
  std::uint64_t modulus = 0;
  std::uint64_t exponent = 0;
  for (std::size_t i = 0; i < sizeof n; ++i) {
    modulus = modulus << 8 | n[i];
    exponent = exponent << 8 | d[i];
  }
  EXPECT_GE(n[0], 0x90);
  for (const std::uint64_t m : {std::uint64_t{2}, std::uint64_t{12345}, modulus - 2}) {
    EXPECT_EQ(PowMod(PowMod(m, 65537, modulus), exponent, modulus), m);
  }
}

TEST(GenerateRsaKeyPair, UnsupportedLengthGivesFalseAndZeroBytes) {
  for (const std::size_t length : {std::size_t{0}, kMinRsaKeyBytes - 1, kMaxRsaKeyBytes + 1}) {
    std::vector<std::uint8_t> n(length, 0xEE);
    std::vector<std::uint8_t> d(length, 0xEE);
    EXPECT_FALSE(GenerateRsaKeyPair(length, n.data(), d.data())) << length;
    EXPECT_EQ(n, std::vector<std::uint8_t>(length, 0)) << length;
    EXPECT_EQ(d, std::vector<std::uint8_t>(length, 0)) << length;
  }
}

}  // namespace
