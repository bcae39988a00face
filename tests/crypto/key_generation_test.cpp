/*
 * Checks prime search, the base-2 Fermat test, the HMAC generator and RSA key generation, mostly
 * by comparing each with a slower independent calculation. The searches and Fermat tests run
 * beside references built on libgcrypt's general arithmetic, the generator is compared with a
 * published vector, and new key pairs are judged by whether they undo their own public operation.
 * Byte inputs come from fixed sequences except for key generation, which draws from the system
 * source. Tests that use big integers directly call EnsureGcryptReady before creating any.
 */
#include "crypto/key_generation.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/fermat_test.h"
#include "crypto/gcrypt_library.h"
#include "crypto/hmac_drbg.h"
#include "crypto/prime_search.h"
#include "crypto/iso9796.h"
#include "crypto/rsa.h"
#include "crypto/rsa_test_vectors.h"
#include "crypto/test_bytes.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;

namespace {

// --- The prime search against a plain transcription of its definition ---

std::uint64_t PowMod(std::uint64_t base, std::uint64_t exponent, std::uint64_t modulus) {
  // Square-and-multiply from the lowest exponent bit. Products are formed in 64 bits before the
  // reduction, so the result is right only for moduli up to 2^32. The initial 1 % modulus makes
  // modulus 1 give 0 even for exponent 0.
  std::uint64_t result = 1 % modulus;
  base %= modulus;
  for (; exponent != 0; exponent >>= 1) {
    if (exponent & 1) result = result * base % modulus;
    base = base * base % modulus;
  }
  return result;
}

const std::vector<unsigned long>& OddPrimesTo8191() {
  static const std::vector<unsigned long> primes = [] {
    std::vector<unsigned long> list;
    for (unsigned long p = 3; p <= 8191; p += 2) {
      bool prime = true;
      // Stops at the first divisor or once f * f exceeds p: 9 is still tested by 3 because 3 * 3
      // <= 9.
      for (unsigned long f = 3; f * f <= p && prime; f += 2) prime = p % f != 0;
      if (prime) list.push_back(p);
    }
    return list;
  }();
  return primes;
}

// Trial division of each candidate by every odd prime to 8191, then
// 2^a mod a = 2 with gcry_mpi_powm; empty when no candidate passes.
std::string ReferenceSearch(unsigned bits, const std::vector<std::uint8_t>& random) {
  // Candidates lie between low = 3 * 2^(bits - 2) and high = 2^bits - 1, so the two top bits are
  // set. For 16 bits that is 49152 to 65535, a span of 16384 values.
  const Mpi high = NewMpi();
  gcry_mpi_set_bit(high.get(), bits);
  gcry_mpi_sub_ui(high.get(), high.get(), 1);
  const Mpi low = MpiFromUnsigned(3);
  gcry_mpi_lshift(low.get(), low.get(), bits - 2);
  const Mpi span = NewMpi();
  gcry_mpi_sub(span.get(), high.get(), low.get());
  gcry_mpi_add_ui(span.get(), span.get(), 1);
  const Mpi a = MpiFromBytes(random.data(), random.size());
  // Reducing by the span and adding low maps any random value into the range: for 16 bits, 16367
  // starts at 49152 + 16367 = 65519.
  gcry_mpi_mod(a.get(), a.get(), span.get());
  gcry_mpi_add(a.get(), a.get(), low.get());
  // An even start moves up by one; the later steps of 2 then keep every candidate odd.
  if (!gcry_mpi_test_bit(a.get(), 0)) gcry_mpi_add_ui(a.get(), a.get(), 1);
  if (gcry_mpi_cmp(a.get(), low.get()) < 0) gcry_mpi_add_ui(a.get(), a.get(), 2);
  if (gcry_mpi_cmp(a.get(), high.get()) > 0) gcry_mpi_sub_ui(a.get(), a.get(), 2);
  const Mpi two = MpiFromUnsigned(2);
  const Mpi scratch = NewMpi();
  for (;;) {
    bool passes = true;
    for (const unsigned long p : OddPrimesTo8191()) {
      const Mpi divisor = MpiFromUnsigned(p);
      gcry_mpi_mod(scratch.get(), a.get(), divisor.get());
      if (MpiIsZero(scratch.get())) {
        passes = false;
        break;
      }
    }
    if (passes) {
      gcry_mpi_powm(scratch.get(), two.get(), a.get(), a.get());
      if (gcry_mpi_cmp_ui(scratch.get(), 2) == 0) {
        // Whole bytes, so a 20-bit prime takes three bytes. SearchPrime's result is written at the
        // same width, which lets the hex strings be compared directly.
        std::vector<std::uint8_t> bytes((bits + 7) / 8);
        MpiToBytes(a.get(), bytes.data(), bytes.size());
        return test::Hex(bytes);
      }
    }
    // The end is tested before stepping, so a never passes high. For 16 bits high - 2 is 65533: a
    // failing 65533 still moves to 65535, and a failing 65535 ends the search.
    gcry_mpi_sub_ui(scratch.get(), high.get(), 2);
    if (gcry_mpi_cmp(a.get(), scratch.get()) > 0) return "";
    gcry_mpi_add_ui(a.get(), a.get(), 2);
  }
}

std::vector<std::uint8_t> Word(std::uint32_t r) {
  // Most significant byte first, the order in which MpiFromBytes is expected to read it back as r.
  return {static_cast<std::uint8_t>(r >> 24), static_cast<std::uint8_t>(r >> 16),
          static_cast<std::uint8_t>(r >> 8), static_cast<std::uint8_t>(r)};
}

std::vector<std::uint8_t> Pattern(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(n);
  for (std::uint8_t& b : bytes) {
    // Unsigned arithmetic wraps at 2^32 by definition, so a seed gives the same bytes everywhere.
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    seed = seed * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return bytes;
}

// A given expected value is checked against the reference, not against SearchPrime directly, so
// the fixed answers also guard the reference itself.
struct PrimeSearchCase {
  const char* what;
  unsigned bits;
  std::vector<std::uint8_t> random;
  const char* expected;  // hex; "" when no prime up to the top; null: as the reference finds
};

// For 32 bits the span is 2^30. 78021361 is below it and starts exactly at 0xC0000000 + 78021361 =
// 3299246833. 0xFFFFFFFF reduces to 0x3FFFFFFF and starts at the top value 0xFFFFFFFF, which is
// divisible by 3, so that search finds nothing.
const PrimeSearchCase kPrimeSearch[] = {
    {"start at the bottom", 32, Word(0), "C0000001"},
    {"random start", 32, Word(0x12345678), nullptr},
    {"random above the span is reduced", 32, Word(0xFFFFFFFF), nullptr},
    // 3299246833 = 8563 * 385291: both factors above 8191, 2^n = 2 mod n.
    {"a base-2 Fermat pseudoprime passes", 32, Word(78021361), "C4A682F1"},
    {"20 bits", 20, Word(0x000ABCDE), nullptr},
    {"16 bits, 65519 just below the top", 16, Word(16367), "FFEF"},
    {"16 bits, no prime from 65523 to 65535", 16, Word(16371), ""},
    {"384 bits", 384, Pattern(48, 1), nullptr},
    {"384 bits", 384, Pattern(48, 2), nullptr},
    {"380 bits", 380, Pattern(48, 3), nullptr},
};

TEST(SearchPrime, FindsTheFirstCandidateThatPasses) {
  EnsureGcryptReady();
  ASSERT_EQ(PrimeSearchRandomBytes(384), 48u);
  ASSERT_EQ(PrimeSearchRandomBytes(380), 48u);
  ASSERT_EQ(PrimeSearchRandomBytes(32), 4u);
  for (const PrimeSearchCase& c : kPrimeSearch) {
    // The search takes a bare pointer without a length, so each case must supply exactly the
    // number of bytes it asks for.
    ASSERT_EQ(c.random.size(), PrimeSearchRandomBytes(c.bits)) << c.what;
    const std::string reference = ReferenceSearch(c.bits, c.random);
    if (c.expected != nullptr) {
      EXPECT_EQ(reference, c.expected) << c.what;
    }
    const Mpi prime = NewSecretMpi();
    const bool found = SearchPrime(c.bits, c.random.data(), prime.get());
    EXPECT_EQ(found, !reference.empty()) << c.what;
    // With no prime found there is no value to compare; agreement on failure was checked just
    // above.
    if (!found) continue;
    std::vector<std::uint8_t> bytes((c.bits + 7) / 8);
    MpiToBytes(prime.get(), bytes.data(), bytes.size());
    EXPECT_EQ(test::Hex(bytes), reference) << c.what;
  }
}

// --- The Fermat test against libgcrypt's exponentiation ---

Mpi MpiFromHex(const char* hex) {
  const std::vector<std::uint8_t> bytes = test::Bytes(hex);
  return MpiFromBytes(bytes.data(), bytes.size());
}

Mpi MersenneNumber(unsigned exponent) {
  Mpi value = NewMpi();
  // 2^exponent - 1, a number of exactly exponent one bits: exponent 3 gives 8 - 1 = 7.
  gcry_mpi_set_bit(value.get(), exponent);
  gcry_mpi_sub_ui(value.get(), value.get(), 1);
  return value;
}

bool ReferenceFermat(gcry_mpi_t a) {
  const Mpi two = MpiFromUnsigned(2);
  const Mpi power = NewMpi();
  gcry_mpi_powm(power.get(), two.get(), a, a);
  // Comparing with 2 itself needs a >= 3, since a smaller modulus can never leave remainder 2.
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
  for (const Mpi& a : passing)
    EXPECT_TRUE(PassesFermatTestBase2(a.get())) << gcry_mpi_get_nbits(a.get());

  const Mpi n = MpiFromHex(kRsaTestKeys[0].n);
  EXPECT_FALSE(PassesFermatTestBase2(n.get()));
  // 2^2203 + 1 is the composite counterpart at the large size. Modulo this number 2 has order
  // 4406, which does not divide 2^2203, so the test must reject it.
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
  // Many sizes sit just below, on and just above multiples of 32 or 64 bits, where the limb count
  // changes.
  for (const unsigned bits : {2u, 3u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 100u, 383u, 384u, 385u,
                              512u, 767u, 1024u, 2047u, 2048u, 2049u}) {
    for (int round = 0; round < 3; ++round) {
      std::vector<std::uint8_t> bytes((bits + 7) / 8);
      for (std::uint8_t& b : bytes) b = next();
      const Mpi a = MpiFromBytes(bytes.data(), bytes.size());
      // Clears bit number bits and everything above it. Setting bit bits - 1 then fixes the exact
      // length, and setting bit 0 makes the number odd.
      gcry_mpi_clear_highbit(a.get(), bits);
      gcry_mpi_set_bit(a.get(), bits - 1);
      gcry_mpi_set_bit(a.get(), 0);
      if (gcry_mpi_cmp_ui(a.get(), 3) < 0) gcry_mpi_set_bit(a.get(), 1);
      EXPECT_EQ(PassesFermatTestBase2(a.get()), ReferenceFermat(a.get())) << bits << " bits";
      // Fewer significant bits than limbs hold.
      gcry_mpi_clear_bit(a.get(), bits - 1);
      // Clearing the top bit can leave 1, as it does for 2 bits where 3 becomes 1; such values are
      // below the range compared here.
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
  // HMAC_DRBG is instantiated from entropy followed by nonce, so the order of the two parts
  // affects every output byte.
  seed.insert(seed.end(), nonce.begin(), nonce.end());
  HmacDrbg drbg(seed.data(), seed.size());
  std::array<std::uint8_t, 128> out{};
  // The first output is overwritten, but the call is needed: it advances the generator's state to
  // the one from which the expected block is produced.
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
  // Two primes of at least 3/4 of their power of two have a product of at least 9/16 of the full
  // range, and 9/16 of 256 is 0x90.
  EXPECT_GE(n[0], 0x90);
  EXPECT_EQ(n[kRsaBytes - 1] & 1, 1);
  RsaBlock m{};
  // Starts at index 1 so that m[0] stays 0. With n[0] at least 0x90 this keeps m below n, without
  // which the round trip could not return m.
  for (std::size_t i = 1; i < m.size(); ++i) m[i] = static_cast<std::uint8_t>(i * 101 + 3);
  RsaBlock c{};
  RsaBlock back{};
  RsaPublicOperation(n, m, c);
  EXPECT_EQ(RsaPrivateOperation(platform::SystemRandom(), nullptr, n, d, c, back),
            PrivateResult::Done);
  EXPECT_EQ(back, m);

  const std::array<std::uint8_t, kDigestBytes> digest =
      test::Block<kDigestBytes>("00112233445566778899AABBCCDDEEFF01234567");
  // Signing and verifying must agree in both modes; a nonzero verification result counts as
  // success.
  for (const SignatureMode mode : {SignatureMode::Iso9796, SignatureMode::Rsa}) {
    RsaBlock signature{};
    EXPECT_EQ(SignDigest(platform::SystemRandom(), nullptr, digest, kRsaBytes, n.data(), d.data(),
                         mode, signature.data()),
              PrivateResult::Done);
    EXPECT_NE(VerifyDigestSignature(digest, kRsaBytes, n.data(), signature.data()), 0);
  }
}

TEST(GenerateRsaKeyPair, TwoCallsGiveDifferentWorkingKeys) {
  RsaBlock n1{}, d1{}, n2{}, d2{};
  // ASSERT rather than EXPECT, so a failed generation ends the test before its buffers are used as
  // a key.
  ASSERT_TRUE(GenerateRsaKeyPair(platform::SystemRandom(), kRsaBytes, n1.data(), d1.data()));
  ASSERT_TRUE(GenerateRsaKeyPair(platform::SystemRandom(), kRsaBytes, n2.data(), d2.data()));
  ExpectWorkingKey(n1, d1);
  ExpectWorkingKey(n2, d2);
  EXPECT_NE(n1, n2);
  EXPECT_NE(d1, d2);
}

TEST(GenerateRsaKeyPair, SmallestLengthGivesAWorkingKey) {
  std::uint8_t n[kMinRsaKeyBytes];
  std::uint8_t d[kMinRsaKeyBytes];
  ASSERT_TRUE(GenerateRsaKeyPair(platform::SystemRandom(), sizeof n, n, d));
  std::uint64_t modulus = 0;
  std::uint64_t exponent = 0;
  for (std::size_t i = 0; i < sizeof n; ++i) {
    // Reads both numbers big-endian into 64-bit integers, so PowMod can check the key without the
    // library's RSA code.
    modulus = modulus << 8 | n[i];
    exponent = exponent << 8 | d[i];
  }
  EXPECT_GE(n[0], 0x90);
  // Each m must be below the modulus to come back unchanged; modulus - 2 tries a value near the
  // top.
  for (const std::uint64_t m : {std::uint64_t{2}, std::uint64_t{12345}, modulus - 2}) {
    EXPECT_EQ(PowMod(PowMod(m, 65537, modulus), exponent, modulus), m);
  }
}

TEST(GenerateRsaKeyPair, UnsupportedLengthGivesFalseAndZeroBytes) {
  for (const std::size_t length : {std::size_t{0}, kMinRsaKeyBytes - 1, kMaxRsaKeyBytes + 1}) {
    // The 0xEE fill shows that the zeros were written by the failing call. At length 0 the vectors
    // are empty, so there the return value is the only real check.
    std::vector<std::uint8_t> n(length, 0xEE);
    std::vector<std::uint8_t> d(length, 0xEE);
    EXPECT_FALSE(GenerateRsaKeyPair(platform::SystemRandom(), length, n.data(), d.data()))
        << length;
    EXPECT_EQ(n, std::vector<std::uint8_t>(length, 0)) << length;
    EXPECT_EQ(d, std::vector<std::uint8_t>(length, 0)) << length;
  }
}

}  // namespace
