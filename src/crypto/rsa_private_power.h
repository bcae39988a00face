// The RSA private operation on any integer backend (GmpArithmetic,
// GcryptArithmetic): the two halves m^dp mod p and m^dq mod q with the
// backend's side-channel-silent exponentiation from the recovered factors
// (rsa_factors.h), Garner's recombination, base blinding (rsa_blinding.h)
// and the check of the result with e; with what it keeps for the key
// between calls (kept_key_state.h). Private to src/crypto; the tests
// instantiate it with hooks of their own.
#pragma once
#include <cstdint>
#include <span>
#include <type_traits>

#include "crypto/kept_key_state.h"
#include "crypto/private_key_state.h"
#include "crypto/rsa_arithmetic.h"
#include "crypto/rsa_blinding.h"
#include "crypto/rsa_factors.h"
#include "platform/random_source.h"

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

// result = c^d mod n from the two halves, with Garner's recombination
// m = mq + q ((mp - mq) q^-1 mod p).
template <class A, class Hooks>
void CrtPower(A& a, const typename A::Number& n, const CrtKey<A>& key, const typename A::Number& c,
              typename A::Number& result, Hooks& hooks) noexcept {
  using N = typename A::Number;
  N reduced, mp, mq;
  a.Mod(reduced, c, key.p);
  a.PowerSecret(mp, reduced, key.dp, key.p);
  hooks.HalfComputed(a, mp, 0);
  a.Mod(reduced, c, key.q);
  a.PowerSecret(mq, reduced, key.dq, key.q);
  hooks.HalfComputed(a, mq, 1);
  // Every step after the halves touches secret values and is
  // side-channel silent, on numbers of the modulus's length: mq < q < p,
  // so h = (mp - mq) q^-1 mod p; q h < p q = n and q h + mq < n.
  a.SubModSilent(mp, mp, mq, key.p);
  a.MulModSilent(mp, mp, key.qInverse, key.p);
  a.MulModSilent(result, mp, key.q, n);
  a.AddModSilent(result, result, mq, n);
}

// Takes the blinding off result and checks it: result^e = c mod n, so
// that a broken unblinding is caught too. Both steps are on the secret
// plaintext and side-channel silent: their time does not tell a small
// plaintext (a session key) from a full-size one.
template <class A>
bool UnblindAndCheck(A& a, const typename A::Number& n, const typename A::Number& c,
                     const typename A::Number& rInverse, typename A::Number& result) noexcept {
  typename A::Number check;
  a.MulModSilent(result, result, rInverse, n);
  a.PowerPublicSilent(check, result, n);
  return a.EqualSilent(check, c, n);
}

}  // namespace rsa_private

// result = input^d mod n for an RSA key (n, d) with e = 65537, computed with
// CRT from the recovered factors on a blinded input, and checked with e. A
// result that fails the check is computed again as one exponentiation with
// d, on the same blinded input, checked the same way; no unchecked value is
// ever kept. NotAKey (result 0) when that check fails too, or when n is no
// odd number above 1 or d is 0. NoRandom (result 0) when no blinding pair
// can be had: the random source failed and none is kept; the input is never
// used unblinded. With kept state, the factors and the blinding pair come
// from it when it has them for (n, d) and go to it when it had not; a CRT
// result that fails its check drops them. Factors that cannot be recovered
// leave the plain exponentiation to answer.
template <class A, class Hooks = NoPrivateHooks>
PrivateResult RsaPrivatePower(A& a, platform::RandomSource& random, const typename A::Number& n,
                              const typename A::Number& d, const typename A::Number& input,
                              typename A::Number& result,
                              std::type_identity_t<KeptKeyState<A>>* kept,
                              Hooks&& hooks = Hooks{}) noexcept {
  using N = typename A::Number;
  using namespace rsa_private;
  a.SetWord(result, 0);
  if (a.CompareWord(n, 1) <= 0 || !a.IsOdd(n) || a.IsZero(d)) return PrivateResult::NotAKey;
  N c, rPower, rInverse, blinded;
  a.Mod(c, input, n);
  CrtKey<A> key;
  const KeptState found =
      kept != nullptr ? kept->Take(a, n, d, key, rPower, rInverse) : KeptState::None;
  hooks.Prepared(found != KeptState::None, found == KeptState::KeyAndPair);
  if (found != KeptState::KeyAndPair) {
    switch (DrawBlindingPair(a, random, n, rPower, rInverse)) {
      case Blinding::Drawn:
        break;
      case Blinding::NoRandom:
        return PrivateResult::NoRandom;
      case Blinding::NoModulus:
        return PrivateResult::NotAKey;
    }
  }
  const bool haveKey = found != KeptState::None || MakeCrtKey(a, n, d, key);
  if (kept != nullptr && haveKey && found != KeptState::KeyAndPair) {
    kept->Keep(a, n, d, key, rPower, rInverse);
  }
  a.MulMod(blinded, rPower, c, n);
  hooks.Blinded(a, c, blinded);
  hooks.Unblinding(a, rInverse);
  if (haveKey) {
    CrtPower(a, n, key, blinded, result, hooks);
    if (UnblindAndCheck(a, n, c, rInverse, result)) {
      hooks.Answered(PrivatePath::Crt);
      return PrivateResult::Done;
    }
    if (kept != nullptr) kept->Drop();
  }
  a.PowerSecret(result, blinded, d, n);
  if (UnblindAndCheck(a, n, c, rInverse, result)) {
    hooks.Answered(PrivatePath::Plain);
    return PrivateResult::Done;
  }
  a.SetWord(result, 0);
  return PrivateResult::NotAKey;
}

// The same on 96-byte big-endian numbers; output is zero unless Done.
template <class A, class Hooks = NoPrivateHooks>
PrivateResult RsaPrivatePowerOnBytes(A& a, platform::RandomSource& random,
                                     std::span<const std::uint8_t> modulus,
                                     std::span<const std::uint8_t> exponent,
                                     std::span<const std::uint8_t> input,
                                     std::span<std::uint8_t> output,
                                     std::type_identity_t<KeptKeyState<A>>* kept,
                                     Hooks&& hooks = Hooks{}) noexcept {
  typename A::Number n, d, c, m;
  a.Load(n, modulus);
  a.Load(d, exponent);
  a.Load(c, input);
  const PrivateResult answer = RsaPrivatePower(a, random, n, d, c, m, kept, hooks);
  a.Store(m, output);
  return answer;
}

}  // namespace vmzim::crypto
