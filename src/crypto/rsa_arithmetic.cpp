#include "crypto/rsa_arithmetic.h"

#include <cstdint>

#include "platform/random_source.h"
#include "support/wipe.h"

namespace {

// The blinding factor r is the product of kBlindingWords random numbers of
// 63 bits (top bit set, odd), each coprime to n: 4 * 61 random bits. Its
// inverse then comes from word-sized inversions: for a word v coprime to n,
// v^-1 mod n = (1 + k n) / v with k = -n^-1 mod v. One inversion of a
// 768-bit r with libgcrypt costs over a quarter of the exponentiation.
constexpr int kBlindingWords = 4;
// A modulus for which this many draws of a word find none coprime to it is
// no RSA modulus (each failure reveals a factor); it is computed unblinded.
constexpr int kDrawsPerWord = 8;

// x^-1 mod v by the extended Euclidean algorithm, for 2 < v < 2^63; 0 when
// gcd(x, v) != 1. The coefficients stay below v in magnitude.
std::uint64_t InverseModuloWord(std::uint64_t x, std::uint64_t v) noexcept {
  std::uint64_t r0 = v;
  std::uint64_t r1 = x % v;
  std::int64_t t0 = 0;
  std::int64_t t1 = 1;
  while (r1 != 0) {
    const std::uint64_t q = r0 / r1;
    const std::uint64_t r2 = r0 - q * r1;
    const std::int64_t t2 = t0 - static_cast<std::int64_t>(q) * t1;
    r0 = r1;
    r1 = r2;
    t0 = t1;
    t1 = t2;
  }
  if (r0 != 1) return 0;
  return t0 < 0 ? static_cast<std::uint64_t>(t0 + static_cast<std::int64_t>(v))
                : static_cast<std::uint64_t>(t0);
}

Mpi SecretWordMpi(std::uint64_t word) noexcept {
  std::uint8_t bytes[8];
  for (int i = 7; i >= 0; --i, word >>= 8) bytes[i] = static_cast<std::uint8_t>(word);
  Mpi value = SecretMpiFromBytes(bytes, sizeof bytes);
  Wipe(bytes, sizeof bytes);
  return value;
}

std::uint64_t MpiWord(gcry_mpi_t value) noexcept {
  std::uint8_t bytes[8];
  MpiToBytes(value, bytes, sizeof bytes);
  std::uint64_t word = 0;
  for (const std::uint8_t b : bytes) word = word << 8 | b;
  Wipe(bytes, sizeof bytes);
  return word;
}

// Multiplies r by a random word v coprime to the modulus and rInverse by
// v^-1 mod n; false when the random source fails or no such word turns up.
bool AddBlindingWord(gcry_mpi_t modulus, gcry_mpi_t r, gcry_mpi_t rInverse) noexcept {
  const Mpi vMpi = NewSecretMpi();
  const Mpi scratch = NewSecretMpi();
  for (int draw = 0; draw < kDrawsPerWord; ++draw) {
    std::uint64_t v = 0;
    if (!platform::ReadSystemRandom(&v, sizeof v)) return false;
    v = (v & ((std::uint64_t{1} << 62) - 1)) | (std::uint64_t{1} << 62) | 1;
    const Mpi word = SecretWordMpi(v);
    gcry_mpi_mod(scratch.get(), modulus, word.get());
    const std::uint64_t inverse = InverseModuloWord(MpiWord(scratch.get()), v);
    if (inverse == 0) {
      Wipe(&v, sizeof v);
      continue;
    }
    // k = -n^-1 mod v makes 1 + k n divisible by v.
    const Mpi k = SecretWordMpi(v - inverse);
    gcry_mpi_mul(scratch.get(), k.get(), modulus);
    gcry_mpi_add_ui(scratch.get(), scratch.get(), 1);
    gcry_mpi_div(vMpi.get(), nullptr, scratch.get(), word.get(), 0);
    gcry_mpi_mulm(rInverse, rInverse, vMpi.get(), modulus);
    gcry_mpi_mul(r, r, word.get());
    Wipe(&v, sizeof v);
    return true;
  }
  return false;
}

// A fresh r coprime to the modulus (reduced mod n) and its inverse.
bool DrawBlindingFactor(gcry_mpi_t modulus, gcry_mpi_t r, gcry_mpi_t rInverse) noexcept {
  // gcry_mpi_set takes the secure flag along; gcry_mpi_set_ui would drop it.
  static constexpr std::uint8_t kOne = 1;
  const Mpi one = SecretMpiFromBytes(&kOne, 1);
  gcry_mpi_set(r, one.get());
  gcry_mpi_set(rInverse, one.get());
  for (int i = 0; i < kBlindingWords; ++i) {
    if (!AddBlindingWord(modulus, r, rInverse)) return false;
  }
  gcry_mpi_mod(r, r, modulus);
  return true;
}

}  // namespace

void PublicExponentiation(gcry_mpi_t result, gcry_mpi_t base, gcry_mpi_t modulus) noexcept {
  const Mpi e = MpiFromUnsigned(kPublicExponent);
  gcry_mpi_powm(result, base, e.get(), modulus);
}

void PrivateExponentiation(gcry_mpi_t result, gcry_mpi_t base, gcry_mpi_t exponent,
                           gcry_mpi_t modulus) noexcept {
  const Mpi reduced = NewSecretMpi();
  gcry_mpi_mod(reduced.get(), base, modulus);
  const Mpi r = NewSecretMpi();
  const Mpi rInverse = NewSecretMpi();
  if (gcry_mpi_cmp_ui(modulus, 1) > 0 && DrawBlindingFactor(modulus, r.get(), rInverse.get())) {
    const Mpi blinded = NewSecretMpi();
    PublicExponentiation(blinded.get(), r.get(), modulus);  // r^e
    gcry_mpi_mulm(blinded.get(), blinded.get(), reduced.get(), modulus);
    gcry_mpi_powm(result, blinded.get(), exponent, modulus);
    gcry_mpi_mulm(result, result, rInverse.get(), modulus);
    const Mpi check = NewSecretMpi();
    PublicExponentiation(check.get(), result, modulus);
    if (gcry_mpi_cmp(check.get(), reduced.get()) == 0) return;
  }
  gcry_mpi_powm(result, reduced.get(), exponent, modulus);
}
