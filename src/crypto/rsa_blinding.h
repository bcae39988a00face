// Base blinding of the RSA private operation: a random r coprime to n and
// the pair (r^e mod n, r^-1 mod n), with every random word drawn from the
// environment's random source. Private to src/crypto.
#pragma once
#include <cstdint>

#include "crypto/rsa_arithmetic.h"
#include "platform/random_source.h"
#include "support/wipe.h"

namespace vmzim::crypto::rsa_private {

// x^-1 mod v by the extended Euclidean algorithm, for 2 < v < 2^63; 0 when
// gcd(x, v) != 1. The coefficients stay below v in magnitude.
inline std::uint64_t InverseModuloWord(std::uint64_t x, std::uint64_t v) noexcept {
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

// The blinding factor r is the product of kBlindingWords random numbers of
// 63 bits (top bit set, odd), each coprime to n: 4 * 61 fresh random bits
// per call. Its inverse then comes from word-sized inversions: for a word v
// coprime to n, v^-1 mod n = (1 + k n) / v with k = -n^-1 mod v, which is
// far cheaper than inverting a full-size r.
constexpr int kBlindingWords = 4;
// A modulus for which this many draws of a word find none coprime to it is
// no RSA modulus (each failure reveals a factor).
constexpr int kDrawsPerWord = 8;

// How a draw ended.
enum class Blinding {
  Drawn,
  NoRandom,   // the random source failed
  NoModulus,  // no word coprime to n came up: n is no RSA modulus
};

template <class A>
Blinding AddBlindingWord(A& a, platform::RandomSource& random, const typename A::Number& n,
                         typename A::Number& r, typename A::Number& rInverse) noexcept {
  using N = typename A::Number;
  for (int draw = 0; draw < kDrawsPerWord; ++draw) {
    std::uint64_t v = 0;
    if (!random.Fill(&v, sizeof v)) return Blinding::NoRandom;
    v = (v & ((std::uint64_t{1} << 62) - 1)) | (std::uint64_t{1} << 62) | 1;
    std::uint64_t inverse = InverseModuloWord(a.ModWord(n, v), v);
    if (inverse == 0) {
      support::Wipe(&v, sizeof v);
      continue;
    }
    // k = -n^-1 mod v makes 1 + k n divisible by v.
    N word, multiple, share;
    a.SetWord(word, v);
    a.MulWord(multiple, n, v - inverse);
    a.AddWord(multiple, multiple, 1);
    a.Divide(&share, nullptr, multiple, word);
    a.MulMod(rInverse, rInverse, share, n);
    a.Mul(r, r, word);
    support::Wipe(&v, sizeof v);
    support::Wipe(&inverse, sizeof inverse);
    return Blinding::Drawn;
  }
  return Blinding::NoModulus;
}

// A fresh r coprime to n (reduced mod n) and its inverse.
template <class A>
Blinding DrawBlindingFactor(A& a, platform::RandomSource& random, const typename A::Number& n,
                            typename A::Number& r, typename A::Number& rInverse) noexcept {
  a.SetWord(r, 1);
  a.SetWord(rInverse, 1);
  for (int i = 0; i < kBlindingWords; ++i) {
    const Blinding word = AddBlindingWord(a, random, n, r, rInverse);
    if (word != Blinding::Drawn) return word;
  }
  a.Mod(r, r, n);
  return Blinding::Drawn;
}

// A fresh blinding pair: rPower = r^e mod n and rInverse = r^-1 mod n.
template <class A>
Blinding DrawBlindingPair(A& a, platform::RandomSource& random, const typename A::Number& n,
                          typename A::Number& rPower, typename A::Number& rInverse) noexcept {
  typename A::Number r;
  const Blinding drawn = DrawBlindingFactor(a, random, n, r, rInverse);
  if (drawn != Blinding::Drawn) return drawn;
  a.PowerPublic(rPower, r, n);
  return Blinding::Drawn;
}

}  // namespace vmzim::crypto::rsa_private
