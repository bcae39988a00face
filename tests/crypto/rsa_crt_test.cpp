// The CRT private operation on every integer backend this build has: bit for
// bit the plain exponentiation (libgcrypt's gcry_mpi_powm with the full d)
// and openssl's own CRT operation; the CRT path really answers; a fault in
// one half, a broken unblinding and records that are no keys never let a
// wrong value out; the state kept per key is used, renewed and dropped.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "crypto/gcrypt_arithmetic.h"
#include "crypto/gcrypt_library.h"
#include "crypto/key_generation.h"
#include "crypto/openssl_crt_keys.h"
#include "crypto/private_backend.h"
#include "crypto/rsa.h"
#include "crypto/rsa_private_power.h"
#include "crypto/rsa_blocks.h"
#include "crypto/rsa_test_vectors.h"
#include "crypto/test_bytes.h"
#include "fixtures/test_keys.h"
#if VMZIM_HAVE_GMP
#include "crypto/gmp_arithmetic.h"
#endif

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;

namespace {

using test::Rsa;
using test::Small;

// Watches the computation and, when asked, disturbs it.
struct Observer {
  int faultyHalf = -1;  // 0 for the half mod p, 1 for mod q
  bool breakUnblinding = false;
  std::optional<PrivatePath> path;
  std::optional<bool> blindedDiffers;
  RsaBlock blinded{};
  std::optional<std::pair<bool, bool>> kept;  // the key, the blinding pair

  template <class A, class N>
  void Blinded(A& a, const N& input, const N& value) noexcept {
    blindedDiffers = a.Compare(input, value) != 0;
    a.Store(value, blinded);
  }
  template <class A, class N>
  void HalfComputed(A& a, N& half, int index) noexcept {
    if (index == faultyHalf) a.AddWord(half, half, 1);
  }
  template <class A, class N>
  void Unblinding(A& a, N& rInverse) noexcept {
    if (breakUnblinding) a.SetWord(rInverse, 1);
  }
  void Prepared(bool keyWasKept, bool pairWasKept) noexcept {
    kept = std::make_pair(keyWasKept, pairWasKept);
  }
  void Answered(PrivatePath answered) noexcept { path = answered; }
};

// Each call recovers the factors and draws a pair itself, or keeps them in
// a key state of the test's own.
enum class Keeping { Nothing, PerKey };

template <class A>
KeptKeyState<A>& TestState() {
  static KeptKeyState<A> state;
  return state;
}

template <class A>
PrivateResult PowerOn(const RsaBlock& n, const RsaBlock& d, const RsaBlock& m, RsaBlock& out,
                      Observer& observer, Keeping keeping, RandomSource& random) {
  A a;  // set up before the kept state
  KeptKeyState<A>* kept = keeping == Keeping::PerKey ? &TestState<A>() : nullptr;
  return RsaPrivatePowerOnBytes(a, random, n, d, m, out, kept, observer);
}

template <class A>
bool RunOn(const RsaBlock& n, const RsaBlock& d, const RsaBlock& m, RsaBlock& out,
           Observer& observer, Keeping keeping) {
  return PowerOn<A>(n, d, m, out, observer, keeping, SystemRandom()) == PrivateResult::Done;
}

template <class A>
void ClearOn() {
  A a;
  TestState<A>().Drop();
}

struct Backend {
  const char* name;
  bool (*run)(const RsaBlock& n, const RsaBlock& d, const RsaBlock& m, RsaBlock& out,
              Observer& observer, Keeping keeping);
  void (*clear)();
  PrivateResult (*power)(const RsaBlock& n, const RsaBlock& d, const RsaBlock& m, RsaBlock& out,
                         Observer& observer, Keeping keeping, RandomSource& random);
};

const Backend kBackends[] = {
#if VMZIM_HAVE_GMP
    {"GMP", RunOn<GmpArithmetic>, ClearOn<GmpArithmetic>, PowerOn<GmpArithmetic>},
#endif
    {"libgcrypt", RunOn<GcryptArithmetic>, ClearOn<GcryptArithmetic>, PowerOn<GcryptArithmetic>},
};
constexpr Keeping kKeepings[] = {Keeping::Nothing, Keeping::PerKey};

// m^d mod n as one exponentiation with libgcrypt.
RsaBlock PlainPower(const RsaBlock& n, const RsaBlock& d, const RsaBlock& m) {
  EnsureGcryptReady();
  const Mpi nValue = MpiFromBytes(n.data(), n.size());
  const Mpi dValue = MpiFromBytes(d.data(), d.size());
  const Mpi mValue = MpiFromBytes(m.data(), m.size());
  const Mpi result = NewSecretMpi();
  gcry_mpi_powm(result.get(), mValue.get(), dValue.get(), nValue.get());
  RsaBlock out{};
  MpiToBytes(result.get(), out.data(), out.size());
  return out;
}

// d mod lambda(n) and d mod lambda(n) + lambda(n), from the primes.
std::vector<RsaBlock> LambdaForms(const RsaBlock& d, const std::vector<std::uint8_t>& p,
                                  const std::vector<std::uint8_t>& q) {
  EnsureGcryptReady();
  const Mpi pMinus1 = MpiFromBytes(p.data(), p.size());
  const Mpi qMinus1 = MpiFromBytes(q.data(), q.size());
  gcry_mpi_sub_ui(pMinus1.get(), pMinus1.get(), 1);
  gcry_mpi_sub_ui(qMinus1.get(), qMinus1.get(), 1);
  const Mpi lambda = NewSecretMpi();
  const Mpi gcd = NewSecretMpi();
  gcry_mpi_mul(lambda.get(), pMinus1.get(), qMinus1.get());
  gcry_mpi_gcd(gcd.get(), pMinus1.get(), qMinus1.get());
  gcry_mpi_div(lambda.get(), nullptr, lambda.get(), gcd.get(), 0);
  const Mpi reduced = MpiFromBytes(d.data(), d.size());
  gcry_mpi_mod(reduced.get(), reduced.get(), lambda.get());
  std::vector<RsaBlock> forms(2);
  MpiToBytes(reduced.get(), forms[0].data(), kRsaBytes);
  gcry_mpi_add(reduced.get(), reduced.get(), lambda.get());
  MpiToBytes(reduced.get(), forms[1].data(), kRsaBytes);
  return forms;
}

std::vector<std::uint8_t> Right96(const std::vector<std::uint8_t>& value) {
  std::vector<std::uint8_t> out(kRsaBytes - value.size(), 0);
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

RsaBlock NMinus1(RsaBlock n) {
  n.back() = static_cast<std::uint8_t>(n.back() - 1);  // n is odd
  return n;
}

RsaBlock Pattern(std::size_t seed) {
  RsaBlock m{};
  for (std::size_t i = 1; i < kRsaBytes; ++i) m[i] = static_cast<std::uint8_t>(i * 89 + seed * 7);
  return m;
}

// Runs m on every backend and expects the CRT path to give expected: with
// nothing kept, and twice with the state kept per key (the second call uses
// what the first kept).
void ExpectCrtAnswer(const RsaBlock& n, const RsaBlock& d, const RsaBlock& m,
                     const RsaBlock& expected, const std::string& what) {
  for (const Backend& backend : kBackends) {
    for (const Keeping keeping : {Keeping::Nothing, Keeping::PerKey, Keeping::PerKey}) {
      Observer observer;
      RsaBlock out;
      out.fill(0xEE);
      EXPECT_TRUE(backend.run(n, d, m, out, observer, keeping)) << backend.name << " " << what;
      EXPECT_EQ(observer.path, PrivatePath::Crt) << backend.name << " " << what;
      EXPECT_EQ(test::Hex(out), test::Hex(expected)) << backend.name << " " << what;
    }
  }
}

struct KeyWithPrimes {
  std::string name;
  RsaBlock n, d;
  std::vector<std::uint8_t> p, q;
};

std::vector<KeyWithPrimes> FixedKeys() {
  std::vector<KeyWithPrimes> keys;
  for (std::size_t i = 0; i < fixture::kTestKeyCount; ++i) {
    const fixture::TestRsaKey& key = fixture::TestKey(i);
    keys.push_back({"fixture key " + std::to_string(i), key.Modulus(), key.PrivateExponent(),
                    Right96(key.PrimeP()), Right96(key.PrimeQ())});
  }
  for (const RsaTestKey& key : kRsaTestKeys) {
    keys.push_back({key.name, Rsa(key.n), Rsa(key.d), test::Bytes(key.p), test::Bytes(key.q)});
  }
  return keys;
}

// Every form of d a key record may hold: as stored (mod (p - 1)(q - 1)), as
// the foreign binary layout's reader computes it from the primes, reduced
// mod lambda(n) as other programs write it, and that plus lambda(n).
TEST(RsaCrt, FixedKeysGiveThePlainPowerForEveryFormOfD) {
  for (const KeyWithPrimes& key : FixedKeys()) {
    RsaBlock fromPrimes{};
    ComputePrivateExponent(key.p.data(), key.q.data(), kRsaBytes, fromPrimes.data(), kRsaBytes);
    std::vector<RsaBlock> forms = LambdaForms(key.d, key.p, key.q);
    forms.push_back(key.d);
    forms.push_back(fromPrimes);
    const RsaBlock inputs[] = {Small(0), Small(1), Small(2), NMinus1(key.n), Pattern(1)};
    for (const RsaBlock& d : forms) {
      for (const RsaBlock& m : inputs) {
        ExpectCrtAnswer(key.n, d, m, PlainPower(key.n, key.d, m),
                        key.name + " d " + test::Hex(d) + " m " + test::Hex(m));
      }
    }
  }
}

TEST(RsaCrt, MatchesOpensslsCrtOperationWithEitherD) {
  for (const OpensslCrtKey& key : kOpensslCrtKeys) {
    for (const char* d : {key.d, key.reducedD}) {
      for (const OpensslCrtCase& c : key.cases) {
        ExpectCrtAnswer(Rsa(key.n), Rsa(d), Rsa(c.input), Rsa(c.output),
                        std::string(key.n).substr(0, 16) + " m " + c.input);
      }
    }
  }
}

TEST(RsaCrt, FreshKeysGiveThePlainPower) {
  constexpr int kKeys = 300;
  for (int i = 0; i < kKeys; ++i) {
    RsaBlock n{};
    RsaBlock d{};
    ASSERT_TRUE(GenerateRsaKeyPair(platform::SystemRandom(), kRsaBytes, n.data(), d.data()));
    const RsaBlock m = Pattern(static_cast<std::size_t>(i));
    ExpectCrtAnswer(n, d, m, PlainPower(n, d, m), "fresh key " + test::Hex(n));
    if (HasFailure()) break;
  }
}

// A fault in either half would give a value that reveals a factor of n;
// the check with e catches it and the plain exponentiation answers.
TEST(RsaCrt, FaultInOneHalfNeverChangesTheOutput) {
  const fixture::TestRsaKey& key = fixture::TestKey(0);
  const RsaBlock n = key.Modulus();
  const RsaBlock d = key.PrivateExponent();
  for (const Backend& backend : kBackends) {
    for (const Keeping keeping : kKeepings) {
      for (const int half : {0, 1}) {
        for (const RsaBlock& m : {Small(2), Pattern(3), NMinus1(n)}) {
          Observer observer;
          observer.faultyHalf = half;
          RsaBlock out{};
          EXPECT_TRUE(backend.run(n, d, m, out, observer, keeping));
          EXPECT_EQ(observer.path, PrivatePath::Plain) << backend.name << " half " << half;
          EXPECT_EQ(out, PlainPower(n, d, m)) << backend.name << " half " << half;
        }
      }
    }
  }
}

TEST(RsaCrt, InputIsBlindedAfreshAndABrokenUnblindingIsCaught) {
  const fixture::TestRsaKey& key = fixture::TestKey(1);
  const RsaBlock n = key.Modulus();
  const RsaBlock d = key.PrivateExponent();
  const RsaBlock m = Pattern(5);
  for (const Backend& backend : kBackends) {
    for (const Keeping keeping : kKeepings) {
      Observer first;
      Observer second;
      RsaBlock out{};
      EXPECT_TRUE(backend.run(n, d, m, out, first, keeping));
      EXPECT_TRUE(backend.run(n, d, m, out, second, keeping));
      EXPECT_EQ(first.blindedDiffers, true) << backend.name;
      EXPECT_EQ(second.blindedDiffers, true) << backend.name;
      EXPECT_NE(first.blinded, second.blinded) << backend.name;

      // Without r^-1 the CRT result and the plain one both fail their check.
      Observer broken;
      broken.breakUnblinding = true;
      out.fill(0xEE);
      EXPECT_FALSE(backend.run(n, d, m, out, broken, keeping)) << backend.name;
      EXPECT_EQ(broken.path, std::nullopt) << backend.name;
      EXPECT_EQ(out, RsaBlock{}) << backend.name;
    }
  }
}

// Records that are no RSA key for e = 65537: the operation fails on every
// backend and writes nothing but zeros. The production entry point agrees.
TEST(RsaCrt, NoKeysFailWithZeroBytes) {
  const fixture::TestRsaKey& key = fixture::TestKey(2);
  const RsaBlock n = key.Modulus();
  const RsaBlock d = key.PrivateExponent();
  RsaBlock flipped = d;
  flipped[40] ^= 0x10;
  RsaBlock even = n;
  even.back() &= 0xFE;
  const struct {
    const char* what;
    RsaBlock n, d;
  } noKeys[] = {
      {"zero modulus", RsaBlock{}, d},
      {"modulus 1", Small(1), d},
      {"even modulus", even, d},
      {"d = 0", n, RsaBlock{}},
      {"d = 1", n, Small(1)},
      {"one bit of d flipped", n, flipped},
      {"d of another key", n, fixture::TestKey(3).PrivateExponent()},
      {"modulus of another key", fixture::TestKey(3).Modulus(), d},
  };
  for (const auto& noKey : noKeys) {
    for (const RsaBlock& m : {Small(2), Pattern(7)}) {
      for (const Backend& backend : kBackends) {
        for (const Keeping keeping : kKeepings) {
          Observer observer;
          RsaBlock out;
          out.fill(0xEE);
          EXPECT_FALSE(backend.run(noKey.n, noKey.d, m, out, observer, keeping))
              << backend.name << " " << noKey.what;
          EXPECT_EQ(observer.path, std::nullopt) << backend.name << " " << noKey.what;
          EXPECT_EQ(out, RsaBlock{}) << backend.name << " " << noKey.what;
        }
      }
      RsaBlock out;
      out.fill(0xEE);
      EXPECT_EQ(RsaPrivateOperation(platform::SystemRandom(), nullptr, noKey.n, noKey.d, m, out),
                PrivateResult::NotAKey)
          << noKey.what;
      EXPECT_EQ(out, RsaBlock{}) << noKey.what;
    }
  }
}

// The kept pair is squared for each use and drawn afresh after
// kPairUses uses; every call's blinded input is new.
TEST(RsaCrt, KeptBlindingPairIsSquaredAndRenewed) {
  const fixture::TestRsaKey& key = fixture::TestKey(5);
  const RsaBlock n = key.Modulus();
  const RsaBlock d = key.PrivateExponent();
  const RsaBlock m = Pattern(11);
  const RsaBlock expected = PlainPower(n, d, m);
  constexpr unsigned kUses = KeptKeyState<GcryptArithmetic>::kPairUses;
  for (const Backend& backend : kBackends) {
    backend.clear();
    std::set<RsaBlock> blinded;
    for (unsigned call = 0; call < kUses + 3; ++call) {
      Observer observer;
      RsaBlock out{};
      EXPECT_TRUE(backend.run(n, d, m, out, observer, Keeping::PerKey));
      EXPECT_EQ(out, expected) << backend.name << " call " << call;
      EXPECT_EQ(observer.path, PrivatePath::Crt) << backend.name << " call " << call;
      const std::pair<bool, bool> kept =
          call == 0 ? std::make_pair(false, false)
                    : std::make_pair(true, call != kUses);  // a fresh pair after kUses
      EXPECT_EQ(observer.kept, kept) << backend.name << " call " << call;
      EXPECT_TRUE(blinded.insert(observer.blinded).second) << backend.name << " call " << call;
    }
  }
}

// A CRT result that fails its check drops what was kept for the key; the
// state of one key is not used for another, which takes its place; Drop
// drops everything.
TEST(RsaCrt, KeptStateIsDroppedAfterAFaultAndBelongsToOneKey) {
  const RsaBlock m = Pattern(13);
  auto run = [&](const Backend& backend, std::size_t keyIndex, int faultyHalf = -1) {
    const fixture::TestRsaKey& key = fixture::TestKey(keyIndex);
    Observer observer;
    observer.faultyHalf = faultyHalf;
    RsaBlock out{};
    EXPECT_TRUE(
        backend.run(key.Modulus(), key.PrivateExponent(), m, out, observer, Keeping::PerKey));
    EXPECT_EQ(out, PlainPower(key.Modulus(), key.PrivateExponent(), m)) << backend.name;
    return observer.kept.value_or(std::make_pair(false, false)).first;
  };
  for (const Backend& backend : kBackends) {
    backend.clear();
    EXPECT_FALSE(run(backend, 0));
    EXPECT_TRUE(run(backend, 0, 1));  // kept, but the faulty result drops it
    EXPECT_FALSE(run(backend, 0));
    EXPECT_TRUE(run(backend, 0));
    EXPECT_FALSE(run(backend, 1)) << backend.name;  // another key: nothing of key 0
    EXPECT_TRUE(run(backend, 1)) << backend.name;
    EXPECT_FALSE(run(backend, 0)) << backend.name;  // key 1 took the place
    backend.clear();
    EXPECT_FALSE(run(backend, 0)) << backend.name;
  }
}

// Without random numbers nothing is computed: no input is ever used
// unblinded, the output is zero, and the answer says why. A kept pair still
// blinds (its square needs no random numbers) until it is used up.
TEST(RsaCrt, FailingRandomSourceNeverGivesAnUnblindedResult) {
  const fixture::TestRsaKey& key = fixture::TestKey(2);
  const RsaBlock n = key.Modulus();
  const RsaBlock d = key.PrivateExponent();
  const RsaBlock m = Pattern(17);
  const RsaBlock expected = PlainPower(n, d, m);
  constexpr unsigned kUses = KeptKeyState<GcryptArithmetic>::kPairUses;
  for (const Backend& backend : kBackends) {
    for (const Keeping keeping : kKeepings) {
      backend.clear();
      FailingRandom failing;
      Observer observer;
      RsaBlock out;
      out.fill(0xEE);
      EXPECT_EQ(backend.power(n, d, m, out, observer, keeping, failing), PrivateResult::NoRandom)
          << backend.name;
      EXPECT_EQ(out, RsaBlock{}) << backend.name;
      EXPECT_FALSE(observer.blindedDiffers.has_value()) << backend.name << ": computed anyway";
      EXPECT_FALSE(observer.path.has_value()) << backend.name;
      EXPECT_GT(failing.Calls(), 0u);
    }
    // A pair kept from a call with random numbers serves its uses, blinded.
    backend.clear();
    Observer first;
    RsaBlock out{};
    ASSERT_TRUE(backend.run(n, d, m, out, first, Keeping::PerKey));
    FailingRandom failing;
    for (unsigned use = 1; use < kUses; ++use) {
      Observer observer;
      ASSERT_EQ(backend.power(n, d, m, out, observer, Keeping::PerKey, failing),
                PrivateResult::Done)
          << backend.name << " use " << use;
      EXPECT_EQ(out, expected);
      EXPECT_TRUE(observer.blindedDiffers.value_or(false)) << backend.name << " use " << use;
    }
    Observer usedUp;
    EXPECT_EQ(backend.power(n, d, m, out, usedUp, Keeping::PerKey, failing),
              PrivateResult::NoRandom)
        << backend.name;
    EXPECT_EQ(out, RsaBlock{});
    EXPECT_EQ(failing.Calls(), 1u) << backend.name;
  }
}

// The production entry points use the default backend and its CRT path.
TEST(RsaCrt, EveryBackendSeamAnswersAsTheDefaultOne) {
  const fixture::TestRsaKey& key = fixture::TestKey(4);
  const RsaBlock n = key.Modulus();
  const RsaBlock d = key.PrivateExponent();
  const RsaBlock m = Pattern(9);
  const RsaBlock expected = PlainPower(n, d, m);
  RsaBlock out{};
  ASSERT_EQ(RsaPrivateOperation(platform::SystemRandom(), nullptr, n, d, m, out),
            PrivateResult::Done);
  EXPECT_EQ(out, expected);
  for (const PrivateBackend backend : kPrivateBackends) {
    out.fill(0xEE);
    EXPECT_EQ(RsaPrivatePowerWith(backend, platform::SystemRandom(), nullptr, n, d, m, out),
              PrivateResult::Done)
        << PrivateBackendName(backend);
    EXPECT_EQ(out, expected) << PrivateBackendName(backend);
  }
}

}  // namespace
