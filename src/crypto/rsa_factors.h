// The factors of an RSA modulus recovered from (n, 65537, d), and the key in
// CRT form made from them. Private to src/crypto.
#pragma once
#include <cstdint>

#include "crypto/rsa_arithmetic.h"

namespace vmzim::crypto::rsa_private {

// The key in CRT form: p > q, dp = d mod (p - 1), dq = d mod (q - 1),
// qInverse = q^-1 mod p.
template <class A>
struct CrtKey {
  typename A::Number p, q, dp, dq, qInverse;
};

// The deterministic method: e d - 1 = k phi(n) with k < e when d is
// e^-1 mod phi(n), and then k = floor((e d - 1) / n) + 1 (phi(n) is just
// below n). phi(n) gives p + q = n - phi(n) + 1, and p - q is the square
// root of (p + q)^2 - 4n.
template <class A>
bool FactorsFromPhi(A& a, const typename A::Number& n, const typename A::Number& edMinus1,
                    typename A::Number& p, typename A::Number& q) noexcept {
  using N = typename A::Number;
  N k, phi, rest, sum, square, difference;
  a.Divide(&k, nullptr, edMinus1, n);
  a.AddWord(k, k, 1);
  a.Divide(&phi, &rest, edMinus1, k);
  if (!a.IsZero(rest) || a.Compare(phi, n) >= 0) return false;
  a.Sub(sum, n, phi);
  a.AddWord(sum, sum, 1);
  a.Mul(square, sum, sum);
  a.MulWord(rest, n, 4);
  if (a.Compare(square, rest) < 0) return false;
  a.Sub(square, square, rest);
  if (!a.ExactSquareRoot(difference, square)) return false;
  a.Add(p, sum, difference);
  a.ShiftRight(p, p, 1);
  a.Sub(q, sum, difference);  // the root is below the sum
  a.ShiftRight(q, q, 1);
  return true;
}

// Bases of the probabilistic method; for an RSA key each one splits n with
// probability at least 1/2.
constexpr std::uint64_t kSplitBases[] = {2,  3,  5,  7,  11, 13, 17, 19, 23, 29, 31, 37,
                                         41, 43, 47, 53, 59, 61, 67, 71, 73, 79, 83, 89};

// The probabilistic method, for a d that is e^-1 modulo a multiple of
// lambda(n) only: with e d - 1 = 2^t s, s odd, the sequence g^s, g^2s, ...
// reaches 1 modulo n; a square root of 1 on the way other than -1 gives the
// factor gcd(x - 1, n). A sequence that never reaches 1 shows that e d - 1
// is no multiple of lambda(n): no key, and no further base is tried.
template <class A>
bool FactorsFromSquareRoots(A& a, const typename A::Number& n, const typename A::Number& edMinus1,
                            typename A::Number& p, typename A::Number& q) noexcept {
  using N = typename A::Number;
  const unsigned t = a.TrailingZeroBits(edMinus1);
  if (t == 0) return false;
  N s, x, square, nMinus1, base;
  a.ShiftRight(s, edMinus1, t);
  a.SubWord(nMinus1, n, 1);
  for (const std::uint64_t g : kSplitBases) {
    if (a.CompareWord(n, g) <= 0) return false;
    a.SetWord(base, g);
    a.Gcd(p, base, n);
    if (a.CompareWord(p, 1) != 0) {
      a.Divide(&q, nullptr, n, p);
      return true;
    }
    a.PowerSecret(x, base, s, n);
    if (a.CompareWord(x, 1) == 0 || a.Compare(x, nMinus1) == 0) continue;
    bool reachedMinus1 = false;
    for (unsigned i = 0; i < t && !reachedMinus1; ++i) {
      a.MulMod(square, x, x, n);
      if (a.CompareWord(square, 1) == 0) {
        a.SubWord(x, x, 1);
        a.Gcd(p, x, n);
        a.Divide(&q, nullptr, n, p);
        return true;
      }
      reachedMinus1 = a.Compare(square, nMinus1) == 0;
      a.Swap(x, square);
    }
    if (!reachedMinus1) return false;
  }
  return false;
}

// The CRT form of (n, d); false when no factors come back, which makes
// (n, d) no RSA key for e = 65537.
template <class A>
bool MakeCrtKey(A& a, const typename A::Number& n, const typename A::Number& d,
                CrtKey<A>& key) noexcept {
  using N = typename A::Number;
  N edMinus1;
  a.MulWord(edMinus1, d, kPublicExponent);
  a.SubWord(edMinus1, edMinus1, 1);
  if (!FactorsFromPhi(a, n, edMinus1, key.p, key.q) &&
      !FactorsFromSquareRoots(a, n, edMinus1, key.p, key.q)) {
    return false;
  }
  N product;
  a.Mul(product, key.p, key.q);
  if (a.Compare(product, n) != 0 || a.CompareWord(key.q, 1) <= 0 || a.CompareWord(key.p, 1) <= 0) {
    return false;
  }
  if (a.Compare(key.p, key.q) < 0) a.Swap(key.p, key.q);
  N pMinus1, qMinus1;
  a.SubWord(pMinus1, key.p, 1);
  a.SubWord(qMinus1, key.q, 1);
  a.Mod(key.dp, d, pMinus1);
  a.Mod(key.dq, d, qMinus1);
  // Both halves' exponentiations need a positive exponent.
  if (a.IsZero(key.dp) || a.IsZero(key.dq)) return false;
  return a.Invert(key.qInverse, key.q, key.p);
}

}  // namespace vmzim::crypto::rsa_private
