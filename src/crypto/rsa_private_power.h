// The RSA private operation on any integer backend (GmpArithmetic,
// GcryptArithmetic): the factors recovered from (n, 65537, d), the two
// halves m^dp mod p and m^dq mod q with the backend's side-channel-silent
// exponentiation, Garner's recombination, base blinding and the check of
// the result with e; and what it keeps per key between calls. Private to
// src/crypto; the tests instantiate it with hooks of their own.
#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <type_traits>

#include "crypto/rsa_arithmetic.h"
#include "platform/random_source.h"
#include "support/wipe.h"

namespace vmzim::crypto {

// The computation that gave the answer.
enum class PrivatePath { Crt, Plain };

// Points where a test looks at or disturbs the computation; the operation
// itself uses NoPrivateHooks, which compile to nothing.
struct NoPrivateHooks {
  template <class A, class N>
  void Blinded(A&, const N& /*input*/, const N& /*blinded*/) noexcept {}
  template <class A, class N>
  void HalfComputed(A&, N& /*half*/, int /*index: 0 for p, 1 for q*/) noexcept {}
  template <class A, class N>
  void Unblinding(A&, N& /*rInverse*/) noexcept {}
  void Prepared(bool /*keyWasKept*/, bool /*pairWasKept*/) noexcept {}
  void Answered(PrivatePath) noexcept {}
};

namespace rsa_private {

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

template <class A>
bool AddBlindingWord(A& a, const typename A::Number& n, typename A::Number& r,
                     typename A::Number& rInverse) noexcept {
  using N = typename A::Number;
  for (int draw = 0; draw < kDrawsPerWord; ++draw) {
    std::uint64_t v = 0;
    if (!platform::ReadSystemRandom(&v, sizeof v)) return false;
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
    return true;
  }
  return false;
}

// A fresh r coprime to n (reduced mod n) and its inverse; false when the
// random source fails.
template <class A>
bool DrawBlindingFactor(A& a, const typename A::Number& n, typename A::Number& r,
                        typename A::Number& rInverse) noexcept {
  a.SetWord(r, 1);
  a.SetWord(rInverse, 1);
  for (int i = 0; i < kBlindingWords; ++i) {
    if (!AddBlindingWord(a, n, r, rInverse)) return false;
  }
  a.Mod(r, r, n);
  return true;
}

// A fresh blinding pair: rPower = r^e mod n and rInverse = r^-1 mod n.
template <class A>
bool DrawBlindingPair(A& a, const typename A::Number& n, typename A::Number& rPower,
                      typename A::Number& rInverse) noexcept {
  typename A::Number r;
  if (!DrawBlindingFactor(a, n, r, rInverse)) return false;
  a.PowerPublic(rPower, r, n);
  return true;
}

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

// result = c^d mod n from the two halves, with Garner's recombination
// m = mq + q ((mp - mq) q^-1 mod p).
template <class A, class Hooks>
void CrtPower(A& a, const CrtKey<A>& key, const typename A::Number& c, typename A::Number& result,
              Hooks& hooks) noexcept {
  using N = typename A::Number;
  N reduced, mp, mq;
  a.Mod(reduced, c, key.p);
  a.PowerSecret(mp, reduced, key.dp, key.p);
  hooks.HalfComputed(a, mp, 0);
  a.Mod(reduced, c, key.q);
  a.PowerSecret(mq, reduced, key.dq, key.q);
  hooks.HalfComputed(a, mq, 1);
  // (mp + p - (mq mod p)) mod p needs no signed numbers.
  a.Mod(reduced, mq, key.p);
  a.Add(mp, mp, key.p);
  a.Sub(mp, mp, reduced);
  a.MulMod(mp, mp, key.qInverse, key.p);
  a.Mul(result, mp, key.q);
  a.Add(result, result, mq);
}

// Takes the blinding off result and checks it: result^e = c mod n.
template <class A>
bool UnblindAndCheck(A& a, const typename A::Number& n, const typename A::Number& c,
                     const typename A::Number& rInverse, typename A::Number& result) noexcept {
  typename A::Number check;
  a.MulMod(result, result, rInverse, n);
  a.PowerPublic(check, result, n);
  return a.Compare(check, c) == 0;
}

}  // namespace rsa_private

// How much of a key's state a call found kept.
enum class KeptState { None, Key, KeyAndPair };

template <class A>
class PrivateKeyCache {
 public:
  using N = typename A::Number;
  static constexpr int kEntries = 4;
  static constexpr unsigned kPairUses = 32;

  // The kept CRT key of (n, d) and, unless its pair is used up, the pair
  // for this call; the kept pair moves on to its square. None when (n, d)
  // has no entry.
  KeptState Take(A& a, const N& n, const N& d, rsa_private::CrtKey<A>& key, N& rPower,
                 N& rInverse) noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
    Entry* entry = Find(a, n, d);
    if (entry == nullptr) return KeptState::None;
    entry->lastUse = ++clock_;
    CopyKey(a, key, entry->state->key);
    if (entry->uses >= kPairUses) return KeptState::Key;
    ++entry->uses;
    a.Copy(rPower, entry->state->rPower);
    a.Copy(rInverse, entry->state->rInverse);
    a.MulMod(entry->state->rPower, rPower, rPower, n);
    a.MulMod(entry->state->rInverse, rInverse, rInverse, n);
    return KeptState::KeyAndPair;
  }

  // Keeps key for (n, d) with the square of the pair this call uses as the
  // next one, in the entry of (n, d) or in place of the least recently used.
  void Keep(A& a, const N& n, const N& d, const rsa_private::CrtKey<A>& key, const N& rPower,
            const N& rInverse) noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
    Entry* entry = Find(a, n, d);
    if (entry == nullptr) {
      entry = &entries_[0];
      for (Entry& candidate : entries_) {
        if (!candidate.state) {
          entry = &candidate;
          break;
        }
        if (candidate.lastUse < entry->lastUse) entry = &candidate;
      }
      entry->state.reset();
      entry->state.emplace();
      a.Copy(entry->state->n, n);
      a.Copy(entry->state->d, d);
    }
    entry->lastUse = ++clock_;
    entry->uses = 1;
    CopyKey(a, entry->state->key, key);
    a.MulMod(entry->state->rPower, rPower, rPower, n);
    a.MulMod(entry->state->rInverse, rInverse, rInverse, n);
  }

  // Drops the entry of (n, d), whose CRT result failed its check.
  void Drop(A& a, const N& n, const N& d) noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
    Entry* entry = Find(a, n, d);
    if (entry != nullptr) entry->state.reset();
  }

  // Drops every entry.
  void Clear() noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (Entry& entry : entries_) entry.state.reset();
  }

 private:
  struct State {
    N n, d, rPower, rInverse;
    rsa_private::CrtKey<A> key;
  };
  struct Entry {
    std::optional<State> state;
    std::uint64_t lastUse = 0;
    unsigned uses = 0;
  };

  static void CopyKey(A& a, rsa_private::CrtKey<A>& to,
                      const rsa_private::CrtKey<A>& from) noexcept {
    a.Copy(to.p, from.p);
    a.Copy(to.q, from.q);
    a.Copy(to.dp, from.dp);
    a.Copy(to.dq, from.dq);
    a.Copy(to.qInverse, from.qInverse);
  }

  Entry* Find(A& a, const N& n, const N& d) noexcept {
    for (Entry& entry : entries_) {
      if (entry.state && a.Compare(entry.state->n, n) == 0 && a.Compare(entry.state->d, d) == 0) {
        return &entry;
      }
    }
    return nullptr;
  }

  std::mutex mutex_;
  Entry entries_[kEntries];
  std::uint64_t clock_ = 0;
};

// result = input^d mod n for an RSA key (n, d) with e = 65537, computed with
// CRT from the recovered factors on a blinded input, and checked with e. A
// result that fails the check is computed again as one exponentiation with
// d, checked the same way; no unchecked value is ever kept. False (result
// 0) when that check fails too, or when n is no odd number above 1 or d is
// 0: (n, d) is then no RSA key. With a cache, the factors and the blinding
// pair of (n, d) come from it when it has them and go to it when it had
// not; a CRT result that fails its check takes them out again. Factors that
// cannot be recovered (no CRT key) leave the plain exponentiation to answer.
template <class A, class Hooks = NoPrivateHooks>
bool RsaPrivatePower(A& a, const typename A::Number& n, const typename A::Number& d,
                     const typename A::Number& input, typename A::Number& result,
                     std::type_identity_t<PrivateKeyCache<A>>* cache,
                     Hooks&& hooks = Hooks{}) noexcept {
  using N = typename A::Number;
  using namespace rsa_private;
  a.SetWord(result, 0);
  if (a.CompareWord(n, 1) <= 0 || !a.IsOdd(n) || a.IsZero(d)) return false;
  N c, rPower, rInverse, blinded;
  a.Mod(c, input, n);
  CrtKey<A> key;
  const KeptState kept =
      cache != nullptr ? cache->Take(a, n, d, key, rPower, rInverse) : KeptState::None;
  hooks.Prepared(kept != KeptState::None, kept == KeptState::KeyAndPair);
  const bool havePair = kept == KeptState::KeyAndPair || DrawBlindingPair(a, n, rPower, rInverse);
  const bool haveKey = kept != KeptState::None || MakeCrtKey(a, n, d, key);
  if (cache != nullptr && haveKey && havePair && kept != KeptState::KeyAndPair) {
    cache->Keep(a, n, d, key, rPower, rInverse);
  }
  if (havePair) {
    a.MulMod(blinded, rPower, c, n);
  } else {  // no random numbers: unblinded, still side-channel silent
    a.Copy(blinded, c);
    a.SetWord(rInverse, 1);
  }
  hooks.Blinded(a, c, blinded);
  hooks.Unblinding(a, rInverse);
  if (haveKey) {
    CrtPower(a, key, blinded, result, hooks);
    if (UnblindAndCheck(a, n, c, rInverse, result)) {
      hooks.Answered(PrivatePath::Crt);
      return true;
    }
    if (cache != nullptr) cache->Drop(a, n, d);
  }
  a.PowerSecret(result, blinded, d, n);
  if (UnblindAndCheck(a, n, c, rInverse, result)) {
    hooks.Answered(PrivatePath::Plain);
    return true;
  }
  a.SetWord(result, 0);
  return false;
}

// The same on 96-byte big-endian numbers; output is zero on false.
template <class A, class Hooks = NoPrivateHooks>
bool RsaPrivatePowerOnBytes(A& a, std::span<const std::uint8_t> modulus,
                            std::span<const std::uint8_t> exponent,
                            std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                            std::type_identity_t<PrivateKeyCache<A>>* cache,
                            Hooks&& hooks = Hooks{}) noexcept {
  typename A::Number n, d, c, m;
  a.Load(n, modulus);
  a.Load(d, exponent);
  a.Load(c, input);
  const bool ok = RsaPrivatePower(a, n, d, c, m, cache, hooks);
  a.Store(m, output);
  return ok;
}

}  // namespace vmzim::crypto
