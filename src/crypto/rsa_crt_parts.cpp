/*
 * Converts a private key between (n, d) and its CRT parts. One direction recovers the primes
 * through MakeCrtKey and derives the other parts from them; the reverse recomputes d from the
 * primes and compares it with the stored remainders. A failure in either direction leaves the
 * output zero.
 */
#include "crypto/rsa_crt_parts.h"

#include <algorithm>
#include <utility>

#include "crypto/gcrypt_arithmetic.h"
#include "crypto/rsa_factors.h"

namespace vmzim::crypto {

namespace {

using A = GcryptArithmetic;
using Number = A::Number;

void Clear(RsaCrtParts& parts) noexcept {
  for (support::SecretArray<kRsaBytes>* part :
       {&parts.p, &parts.q, &parts.dP, &parts.dQ, &parts.ap, &parts.aq}) {
    part->Clear();
  }
}

}  // namespace

bool CrtPartsOfPrivateKey(RsaView n, RsaView d, RsaCrtParts& parts) noexcept {
  A a;
  Number modulus, exponent;
  a.Load(modulus, n);
  a.Load(exponent, d);
  rsa_private::CrtKey<A> key;
  if (a.IsZero(modulus) || !a.IsOdd(modulus) ||
      !rsa_private::MakeCrtKey(a, modulus, exponent, key)) {
    Clear(parts);
    return false;
  }
  Number pMinus1, ap, aq;
  // By Fermat, ap is 1 modulo p and 0 modulo q, and aq the reverse. With p = 5, q = 3, n = 15: ap
  // = 3^4 mod 15 = 6 and aq = 16 - 6 = 10.
  a.SubWord(pMinus1, key.p, 1);
  a.PowerSecret(ap, key.q, pMinus1, modulus);
  a.AddWord(aq, modulus, 1);
  a.Sub(aq, aq, ap);
  a.Store(key.p, parts.p);
  a.Store(key.q, parts.q);
  a.Store(key.dp, parts.dP);
  a.Store(key.dq, parts.dQ);
  a.Store(ap, parts.ap);
  a.Store(aq, parts.aq);
  return true;
}

bool PrivateExponentOfCrtParts(RsaView n, const RsaCrtParts& parts, RsaOut d) noexcept {
  A a;
  Number modulus, p, q, product;
  a.Load(modulus, n);
  a.Load(p, parts.p);
  a.Load(q, parts.q);
  a.Mul(product, p, q);
  // The product alone would accept 1 and n as the primes, and p - 1 = 0 cannot serve as a modulus
  // below.
  if (a.CompareWord(p, 1) <= 0 || a.CompareWord(q, 1) <= 0 || a.Compare(product, modulus) != 0) {
    std::fill(d.begin(), d.end(), std::uint8_t{0});
    return false;
  }
  ComputePrivateExponent(parts.p.data(), parts.q.data(), kRsaBytes, d.data(), d.size());
  Number exponent, remainder, expected, minus1;
  a.Load(exponent, d);
  // ComputePrivateExponent reports failure as a zero d, which would match zero remainders, hence
  // the separate zero test.
  for (const auto& [prime, part] : {std::pair{&p, &parts.dP}, std::pair{&q, &parts.dQ}}) {
    a.SubWord(minus1, *prime, 1);
    a.Mod(remainder, exponent, minus1);
    a.Load(expected, *part);
    if (a.IsZero(exponent) || a.Compare(remainder, expected) != 0) {
      std::fill(d.begin(), d.end(), std::uint8_t{0});
      return false;
    }
  }
  return true;
}

}  // namespace vmzim::crypto
