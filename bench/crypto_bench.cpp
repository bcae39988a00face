// RSA-768 timings of the crypto subsystem against bare libgcrypt and OpenSSL
// on the same key, with a summary of ratios between medians at the end.
// Not part of the test run: `vmzim_bench` (Google Benchmark options apply).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "crypto/gcrypt_arithmetic.h"
#include "crypto/gcrypt_library.h"
#include "crypto/key_generation.h"
#include "crypto/iso9796.h"
#include "crypto/private_backend.h"
#include "crypto/rsa.h"
#include "crypto/rsa_private_power.h"
#if VMZIM_HAVE_GMP
#include "crypto/gmp_arithmetic.h"
#endif

#if VMZIM_BENCH_OPENSSL
// RSA_generate_key_ex is deprecated in OpenSSL 3 but is the generator that
// still accepts 768 bits; only this file sees the old API.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bn.h>
#include <openssl/rsa.h>
#endif

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;

namespace {

// Registers timing loops that share a single RSA key, runs them through Google Benchmark, and
// turns the results into a table of medians and ratios. The key is built on first use and main
// forces that before any loop is timed. As the repetitions finish, the collector stores seconds
// per call under the name of the benchmark function. The printing code then looks medians up by
// the same strings, so the function name, its registration, its label and its entry in main must
// agree. A benchmark that was not built or was filtered out has a median of 0 and prints as a
// dash.
constexpr int kRepetitions = 15;
// An odd count makes the median a real sample: with 41 sorted times it is the one at index 20,
// with 15 the one at index 7.
constexpr int kKeyRepetitions = 41;

// One 768-bit key for every benchmark, made once by GenerateRsaKeyPair.
struct BenchKey {
  RsaBlock n{};
  RsaBlock d{};
  RsaBlock message{};  // below n
  RsaBlock signature{};
  std::array<std::uint8_t, kDigestBytes> digest{};

  BenchKey() {
    // A constructor has no result to return, and without a key there is nothing to measure, so
    // failure ends the process.
    if (!GenerateRsaKeyPair(platform::SystemRandom(), kRsaBytes, n.data(), d.data())) std::abort();
    // Starts at 1 so that byte 0, the most significant one, stays zero. A 768-bit modulus has its
    // top bit set, so the message is below n whatever key was drawn. Byte 1 is 94, and byte 3 is
    // 272 cut to 16.
    for (std::size_t i = 1; i < kRsaBytes; ++i) message[i] = static_cast<std::uint8_t>(i * 89 + 5);
    for (std::size_t i = 0; i < kDigestBytes; ++i)
      digest[i] = static_cast<std::uint8_t>(i * 13 + 1);
    // Signed once here so that VerifySignature has a matching signature for the same digest and
    // times the case where the signature fits.
    if (PrivateResult::Done != SignDigest(platform::SystemRandom(), nullptr, digest, kRsaBytes,
                                          n.data(), d.data(), SignatureMode::Iso9796,
                                          signature.data())) {
      std::abort();
    }
  }
};

const BenchKey& Key() {
  // A function-local static is constructed on the first call and shared afterwards, so no two
  // benchmarks can end up with different keys.
  static const BenchKey key;
  return key;
}

void SignDigestIso9796(benchmark::State& state) {
  const BenchKey& key = Key();
  RsaBlock signature{};
  for (auto _ : state) {
    // DoNotOptimize on the result and on the buffer keeps the compiler from dropping work whose
    // output nobody reads.
    benchmark::DoNotOptimize(SignDigest(platform::SystemRandom(), nullptr, key.digest, kRsaBytes,
                                        key.n.data(), key.d.data(), SignatureMode::Iso9796,
                                        signature.data()));
    benchmark::DoNotOptimize(signature);
  }
}

void RsaPrivate(benchmark::State& state) {
  const BenchKey& key = Key();
  RsaBlock out{};
  for (auto _ : state) {
    // Works on a raw block below n, with no digest to format, so the row for SignDigestIso9796 can
    // be read against this one.
    benchmark::DoNotOptimize(
        RsaPrivateOperation(platform::SystemRandom(), nullptr, key.n, key.d, key.message, out));
    benchmark::DoNotOptimize(out);
  }
}

// The private operation on the libgcrypt backend, which the Windows builds
// use; natively it is measured beside the default one.
void RsaPrivateGcrypt(benchmark::State& state) {
  const BenchKey& key = Key();
  RsaBlock out{};
  for (auto _ : state) {
    // The null pointer stands where a caller could pass a PrivateKeyState, so this benchmark hands
    // over no state of its own from one iteration to the next.
    benchmark::DoNotOptimize(RsaPrivatePowerWith(PrivateBackend::Gcrypt, platform::SystemRandom(),
                                                 nullptr, key.n, key.d, key.message, out));
    benchmark::DoNotOptimize(out);
  }
}

// The private operation with nothing kept between calls: the factors
// recovered and a fresh blinding pair drawn for every call.
template <class A>
void RsaPrivateNothingKept(benchmark::State& state) {
  const BenchKey& key = Key();
  // Made outside the loop, so the set-up of the arithmetic object is not part of the time.
  A a;
  RsaBlock out{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(RsaPrivatePowerOnBytes(a, platform::SystemRandom(), key.n, key.d,
                                                    key.message, out, nullptr));
    benchmark::DoNotOptimize(out);
  }
}

// What the private operation would spend per call on the factors (recovered
// from n and d) and on a fresh blinding pair (r^e and r^-1), and what
// squaring a kept pair costs instead, on each backend.
template <class A>
void RecoverFactors(benchmark::State& state) {
  const BenchKey& key = Key();
  A a;
  typename A::Number n, d;
  a.Load(n, key.n);
  a.Load(d, key.d);
  for (auto _ : state) {
    // A new object in each iteration, so that no earlier result can be reused; its construction
    // and destruction are counted too.
    rsa_private::CrtKey<A> crt;
    if (!rsa_private::MakeCrtKey(a, n, d, crt)) state.SkipWithError("no factors");
  }
}

template <class A>
void BlindingFresh(benchmark::State& state) {
  const BenchKey& key = Key();
  A a;
  typename A::Number n, rInverse, rPower;
  a.Load(n, key.n);
  for (auto _ : state) {
    // Both numbers are overwritten in each iteration, and drawing from the system's random source
    // is part of the measured cost.
    if (rsa_private::DrawBlindingPair(a, platform::SystemRandom(), n, rPower, rInverse) !=
        rsa_private::Blinding::Drawn)
      state.SkipWithError("no random");
  }
}

template <class A>
void BlindingSquared(benchmark::State& state) {
  const BenchKey& key = Key();
  A a;
  typename A::Number n, rInverse, rPower;
  a.Load(n, key.n);
  // Drawn once, untimed, as the starting pair. An error reported before the loop makes the loop
  // run no iterations, so an unset pair is never squared.
  if (rsa_private::DrawBlindingPair(a, platform::SystemRandom(), n, rPower, rInverse) !=
      rsa_private::Blinding::Drawn)
    state.SkipWithError("no random");
  for (auto _ : state) {
    // Squaring both halves keeps them a pair, because (r^e)^2 = (r^2)^e and (r^-1)^2 = (r^2)^-1.
    // With n = 33, e = 3 and r = 2 the pair is 8 and 17; squared it is 31 and 25, which is the
    // pair of r = 4: 4^3 = 64 = 31 and 4 * 25 = 100 = 1 mod 33. The results go back into the
    // operands, so each iteration works on new values and MulMod must allow that aliasing.
    a.MulMod(rPower, rPower, rPower, n);
    a.MulMod(rInverse, rInverse, rInverse, n);
  }
}

// BENCHMARK names a benchmark by the text of its argument. These plain wrappers give the template
// instances names without angle brackets, which the labels and the summary look up.
void RsaPrivateNothingKeptGcrypt(benchmark::State& state) {
  RsaPrivateNothingKept<GcryptArithmetic>(state);
}
void RecoverFactorsGcrypt(benchmark::State& state) { RecoverFactors<GcryptArithmetic>(state); }
void BlindingFreshGcrypt(benchmark::State& state) { BlindingFresh<GcryptArithmetic>(state); }
void BlindingSquaredGcrypt(benchmark::State& state) { BlindingSquared<GcryptArithmetic>(state); }
#if VMZIM_HAVE_GMP
void RsaPrivateNothingKeptGmp(benchmark::State& state) {
  RsaPrivateNothingKept<GmpArithmetic>(state);
}
void RecoverFactorsGmp(benchmark::State& state) { RecoverFactors<GmpArithmetic>(state); }
void BlindingFreshGmp(benchmark::State& state) { BlindingFresh<GmpArithmetic>(state); }
void BlindingSquaredGmp(benchmark::State& state) { BlindingSquared<GmpArithmetic>(state); }
#endif

void RsaPublic(benchmark::State& state) {
  const BenchKey& key = Key();
  RsaBlock out{};
  for (auto _ : state) {
    RsaPublicOperation(key.n, key.message, out);
    benchmark::DoNotOptimize(out);
  }
}

void VerifySignature(benchmark::State& state) {
  const BenchKey& key = Key();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        VerifyDigestSignature(key.digest, kRsaBytes, key.n.data(), key.signature.data()));
  }
}

// m^d mod n alone, with the kinds of integers the subsystem uses: d and the
// result in secure memory (secure = true), or all in ordinary memory.
void GcryptPowm(benchmark::State& state, bool secure) {
  const BenchKey& key = Key();
  const Mpi n = MpiFromBytes(key.n.data(), kRsaBytes);
  const Mpi m = MpiFromBytes(key.message.data(), kRsaBytes);
  // n and m are public and stay in ordinary memory in both variants; d and the result are what the
  // flag moves.
  const Mpi d =
      secure ? SecretMpiFromBytes(key.d.data(), kRsaBytes) : MpiFromBytes(key.d.data(), kRsaBytes);
  const Mpi result = secure ? NewSecretMpi() : NewMpi();
  for (auto _ : state) {
    // The integers are made before the loop and the result is overwritten, so the exponentiation
    // alone is timed.
    gcry_mpi_powm(result.get(), m.get(), d.get(), n.get());
    benchmark::DoNotOptimize(result.get());
  }
}

void GcryptPowmSecure(benchmark::State& state) { GcryptPowm(state, true); }
void GcryptPowmOrdinary(benchmark::State& state) { GcryptPowm(state, false); }

void GenerateKeyPair(benchmark::State& state) {
  RsaBlock n{};
  RsaBlock d{};
  for (auto _ : state) {
    // Registered with one iteration, so a repetition is the time of a single key pair.
    if (!GenerateRsaKeyPair(platform::SystemRandom(), kRsaBytes, n.data(), d.data()))
      state.SkipWithError("no random");
    benchmark::DoNotOptimize(n);
  }
}

void GcryptGenkey(benchmark::State& state) {
  gcry_sexp_t parameters = nullptr;
  // In the S-expression, 3:768 is a length-prefixed string: three characters, "768". It is parsed
  // once, outside the timed loop.
  if (gcry_sexp_build(&parameters, nullptr, "(genkey (rsa (nbits 3:768)))") != 0) {
    state.SkipWithError("sexp");
    return;
  }
  for (auto _ : state) {
    gcry_sexp_t pair = nullptr;
    if (gcry_pk_genkey(&pair, parameters) != 0) {
      state.SkipWithError("gcry_pk_genkey failed");
      // Leaves by break and not by return, so that the parameters are still released below.
      break;
    }
    gcry_sexp_release(pair);
  }
  gcry_sexp_release(parameters);
}

#if VMZIM_BENCH_OPENSSL
void OpenSslModExpConsttime(benchmark::State& state) {
  const BenchKey& key = Key();
  BN_CTX* ctx = BN_CTX_new();
  // BN_bin2bn reads big-endian bytes and, given a null target, allocates a new number that this
  // function must free.
  BIGNUM* n = BN_bin2bn(key.n.data(), kRsaBytes, nullptr);
  BIGNUM* d = BN_bin2bn(key.d.data(), kRsaBytes, nullptr);
  BIGNUM* m = BN_bin2bn(key.message.data(), kRsaBytes, nullptr);
  BIGNUM* r = BN_new();
  // Marks the exponent as secret, so that OpenSSL's number routines pick their constant-time paths
  // for it.
  BN_set_flags(d, BN_FLG_CONSTTIME);
  BN_MONT_CTX* mont = BN_MONT_CTX_new();
  BN_MONT_CTX_set(mont, n, ctx);  // cached per key, as OpenSSL's RSA does
  for (auto _ : state) {
    // With a null Montgomery context the function would build one in each call, and that set-up
    // would be added to the time.
    BN_mod_exp_mont_consttime(r, m, d, n, ctx, mont);
    benchmark::DoNotOptimize(r);
  }
  BN_MONT_CTX_free(mont);
  // The clearing variant wipes the memory before freeing it; n is public and needs no wiping.
  BN_clear_free(r);
  BN_clear_free(m);
  BN_clear_free(d);
  BN_free(n);
  BN_CTX_free(ctx);
}

// OpenSSL's own private operation with a CRT key (n, e, d, p, q and the CRT
// values) for the same key, blinding included, as RSA_private_decrypt does
// it without padding.
void OpenSslRsaCrt(benchmark::State& state) {
  const BenchKey& key = Key();
  GcryptArithmetic a;
  GcryptArithmetic::Number n, d;
  a.Load(n, key.n);
  a.Load(d, key.d);
  rsa_private::CrtKey<GcryptArithmetic> crt;
  // The shared key holds n and d but no factors, so they are recovered here, before the timing
  // starts.
  if (!rsa_private::MakeCrtKey(a, n, d, crt)) {
    state.SkipWithError("no factors");
    return;
  }
  // Returns a new number for each value; the RSA object takes it over in the set0 calls below.
  auto bignum = [&](const GcryptArithmetic::Number& value) {
    RsaBlock bytes{};
    a.Store(value, bytes);
    return BN_bin2bn(bytes.data(), kRsaBytes, nullptr);
  };
  RSA* rsa = RSA_new();
  BIGNUM* e = BN_new();
  // OpenSSL uses e for blinding and to check the CRT result, so it must be the public exponent
  // that belongs to d.
  BN_set_word(e, RSA_F4);
  // The set0 functions take ownership of the numbers passed to them. RSA_free releases them all,
  // and freeing e here as well would be a double free.
  RSA_set0_key(rsa, BN_bin2bn(key.n.data(), kRsaBytes, nullptr), e,
               BN_bin2bn(key.d.data(), kRsaBytes, nullptr));
  RSA_set0_factors(rsa, bignum(crt.p), bignum(crt.q));
  // The order must match that of p and q: d mod p-1, d mod q-1, then the inverse of q modulo p.
  // For p = 11, q = 3 and d = 7 these are 7, 1 and 4, since 3 * 4 = 12 = 1 mod 11.
  RSA_set0_crt_params(rsa, bignum(crt.dp), bignum(crt.dq), bignum(crt.qInverse));
  RsaBlock out{};
  for (auto _ : state) {
    // Without padding the input must be exactly as long as the modulus and below it, and success
    // returns that full length, 96. The first call also sets up blinding and Montgomery contexts,
    // which the RSA object keeps for later calls.
    if (RSA_private_decrypt(static_cast<int>(kRsaBytes), key.message.data(), out.data(), rsa,
                            RSA_NO_PADDING) != static_cast<int>(kRsaBytes)) {
      state.SkipWithError("RSA_private_decrypt");
      break;
    }
    benchmark::DoNotOptimize(out);
  }
  RSA_free(rsa);
}

void OpenSslGenerateKey(benchmark::State& state) {
  BIGNUM* e = BN_new();
  BN_set_word(e, RSA_F4);
  for (auto _ : state) {
    // A fresh object for each key, so allocating and freeing it are part of the time. The
    // generator copies e, which therefore stays owned by this function and is freed after the
    // loop.
    RSA* rsa = RSA_new();
    if (RSA_generate_key_ex(rsa, 768, e, nullptr) != 1) state.SkipWithError("RSA_generate_key_ex");
    RSA_free(rsa);
  }
  BN_free(e);
}
#endif

// Registration alone puts a benchmark in the console output. To appear in the summary it must also
// be listed in main, and in Label if it is to have a readable name.
BENCHMARK(SignDigestIso9796)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(RsaPrivate)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(RsaPrivateGcrypt)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(RsaPrivateNothingKeptGcrypt)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(RecoverFactorsGcrypt)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BlindingFreshGcrypt)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BlindingSquaredGcrypt)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
#if VMZIM_HAVE_GMP
BENCHMARK(RsaPrivateNothingKeptGmp)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(RecoverFactorsGmp)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BlindingFreshGmp)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BlindingSquaredGmp)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
#endif
BENCHMARK(RsaPublic)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(VerifySignature)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(GcryptPowmSecure)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(GcryptPowmOrdinary)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
// The time of a prime search depends on how many candidates it happens to try. One iteration per
// repetition keeps each sample a single key pair, so the median is taken over keys and not over
// averages of several.
BENCHMARK(GenerateKeyPair)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kKeyRepetitions);
BENCHMARK(GcryptGenkey)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kKeyRepetitions);
#if VMZIM_BENCH_OPENSSL
BENCHMARK(OpenSslModExpConsttime)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(OpenSslRsaCrt)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(OpenSslGenerateKey)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kKeyRepetitions);
#endif

// Keeps the console output and collects each repetition's time per call.
class MedianCollector : public benchmark::ConsoleReporter {
 public:
  // OO_None turns off the colours and the tabular counters of the console reporter.
  MedianCollector() : ConsoleReporter(OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions the library also reports aggregate runs such as mean and standard
      // deviation; counted as samples they would distort the median. A run that failed has no
      // usable time.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      // The accumulated time is the total in seconds over all iterations, whatever unit the
      // benchmark displays: 0.25 s over 1000 iterations is 0.00025 s per call.
      const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      // The function name leaves out suffixes such as "/iterations:1" that the full run name
      // carries, so lookups by plain name work.
      samples_[run.run_name.function_name].push_back(seconds);
    }
  }

  // Median seconds per call, or 0 when the benchmark did not run.
  double Median(const std::string& name) const {
    const auto found = samples_.find(name);
    if (found == samples_.end() || found->second.empty()) return 0;
    // Sorts a copy, since the method is const and the stored samples keep their order.
    std::vector<double> v = found->second;
    std::sort(v.begin(), v.end());
    const std::size_t mid = v.size() / 2;
    // With 15 samples this is v[7]; with 4 it is the mean of v[1] and v[2]. An even count can
    // arise when a repetition failed and was left out.
    return v.size() % 2 != 0 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
  }

 private:
  std::map<std::string, std::vector<double>> samples_;
};

// The benchmarks as the summary names them.
const char* Label(const std::string& name) {
  static const std::map<std::string, const char*> kLabels = {
      {"SignDigestIso9796", "SignDigest (ISO9796)"},
      {"RsaPrivate", "RsaPrivateOperation"},
      {"RsaPrivateGcrypt", "RsaPrivateOperation, gcrypt"},
      {"RsaPrivateNothingKeptGmp", "nothing kept (GMP)"},
      {"RsaPrivateNothingKeptGcrypt", "nothing kept (gcrypt)"},
      {"RecoverFactorsGmp", "factors from n, d (GMP)"},
      {"RecoverFactorsGcrypt", "factors from n, d (gcrypt)"},
      {"BlindingFreshGmp", "fresh blinding (GMP)"},
      {"BlindingFreshGcrypt", "fresh blinding (gcrypt)"},
      {"BlindingSquaredGmp", "squared blinding (GMP)"},
      {"BlindingSquaredGcrypt", "squared blinding (gcrypt)"},
      {"OpenSslRsaCrt", "OpenSSL RSA, CRT key"},
      {"RsaPublic", "RsaPublicOperation"},
      {"VerifySignature", "VerifyDigestSignature"},
      {"GcryptPowmSecure", "gcry_mpi_powm"},
      {"GcryptPowmOrdinary", "gcry_mpi_powm, no secmem"},
      {"OpenSslModExpConsttime", "BN_mod_exp_mont_consttime"},
      {"GenerateKeyPair", "GenerateRsaKeyPair"},
      {"GcryptGenkey", "gcry_pk_genkey"},
      {"OpenSslGenerateKey", "RSA_generate_key_ex"},
  };
  const auto found = kLabels.find(name);
  // For an unlisted name the pointer refers into the argument itself, so it must not be used after
  // that string is gone.
  return found == kLabels.end() ? name.c_str() : found->second;
}

void PrintRatios(const MedianCollector& medians, const char* title,
                 const std::vector<std::string>& subjects,
                 const std::vector<std::string>& references, double unit, const char* unitName) {
  std::printf("\n%s: medians in %s per call, and their ratios\n%-26s %10s", title, unitName, "",
              "median");
  for (const std::string& reference : references) {
    // The width of 28 after two spaces matches the ratio cells below, which keeps the columns
    // aligned.
    std::printf("  %28s", (std::string("/ ") + Label(reference)).c_str());
  }
  std::printf("\n");
  for (const std::string& name : subjects) {
    const double value = medians.Median(name);
    std::printf("%-26s %10.3f", Label(name), value * unit);
    for (const std::string& reference : references) {
      const double base = medians.Median(reference);
      // A missing median is 0, so this prevents a division by zero and prints a dash. The unit
      // cancels out: 300 us against 200 us gives 1.500, and a value above 1 means the subject is
      // slower.
      if (base > 0 && value > 0) {
        std::printf("  %28.3f", value / base);
      } else {
        std::printf("  %28s", "-");
      }
    }
    std::printf("\n");
  }
  for (const std::string& reference : references) {
    std::printf("%-26s %10.3f\n", Label(reference), medians.Median(reference) * unit);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Repetitions of all benchmarks interleaved at random, so that a burst of
  // load on the machine spreads over subjects and references alike.
  std::vector<char*> args(argv, argv + argc);
  // A named string, because the library expects writable char pointers and the text must outlive
  // the parsing.
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  // Goes right after the program name and ahead of the user's options, so a later option on the
  // command line can still override it.
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  // Removes the options it recognises and lowers count to match, so whatever is left after the
  // program name is an unknown argument and ends the run.
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  Key();  // the shared key, made before any timing
  MedianCollector collector;
  // The collector takes the place of the default console reporter, which is why it forwards the
  // runs to its base class for printing.
  benchmark::RunSpecifiedBenchmarks(&collector);
  // The lists are the same in every build; names whose backend is not compiled in simply show
  // 0.000 and dashes.
  PrintRatios(
      collector, "RSA-768 operations",
      {"SignDigestIso9796", "RsaPrivate", "RsaPrivateGcrypt", "OpenSslRsaCrt",
       "RsaPrivateNothingKeptGmp", "RsaPrivateNothingKeptGcrypt", "RecoverFactorsGmp",
       "RecoverFactorsGcrypt", "BlindingFreshGmp", "BlindingFreshGcrypt", "BlindingSquaredGmp",
       "BlindingSquaredGcrypt", "RsaPublic", "VerifySignature", "GcryptPowmOrdinary"},
      {"GcryptPowmSecure", "OpenSslModExpConsttime"}, 1e6, "us");
  PrintRatios(collector, "RSA-768 key pairs", {"GenerateKeyPair"},
              {"GcryptGenkey", "OpenSslGenerateKey"}, 1e3, "ms");
  benchmark::Shutdown();
  return 0;
}
