#include "crypto/key_generation.h"

#include "crypto/gcrypt_library.h"
#include "crypto/hmac_drbg.h"
#include "crypto/prime_search.h"
#include "crypto/rsa_arithmetic.h"
#include "platform/random_source.h"
#include "support/wipe.h"

namespace vmzim::crypto {

namespace {

// Bytes from the random source that seed the generator of one pair.
constexpr std::size_t kSeedBytes = 512;
constexpr std::size_t kMaxPrimeRandomBytes = 4 * (8 * kMaxRsaKeyBytes / 2 / 32 + 1);

// A prime of bits bits from the search, with gcd(p - 1, e) = 1 and different
// from other (if given). A search that finds no prime up to the top of its
// interval is repeated with fresh random numbers, like one whose prime fails
// the conditions. False only when the generator fails.
bool GeneratePrime(HmacDrbg& random, unsigned bits, gcry_mpi_t prime, gcry_mpi_t other) noexcept {
  std::uint8_t start[kMaxPrimeRandomBytes];
  const std::size_t startBytes = PrimeSearchRandomBytes(bits);
  const Mpi e = MpiFromUnsigned(kPublicExponent);
  const Mpi remainder = NewSecretMpi();
  bool found = false;
  while (!found) {
    if (!random.Generate(start, startBytes)) break;
    if (!SearchPrime(bits, start, prime)) continue;
    gcry_mpi_sub_ui(remainder.get(), prime, 1);
    gcry_mpi_mod(remainder.get(), remainder.get(), e.get());  // e is prime
    found = !MpiIsZero(remainder.get()) && (other == nullptr || gcry_mpi_cmp(prime, other) != 0);
  }
  support::Wipe(start, sizeof start);
  return found;
}

}  // namespace

bool GenerateRsaKeyPair(platform::RandomSource& source, std::size_t length, std::uint8_t* modulus,
                        std::uint8_t* exponent) noexcept {
  ZeroFill(modulus, length);
  ZeroFill(exponent, length);
  if (length < kMinRsaKeyBytes || length > kMaxRsaKeyBytes) return false;
  EnsureGcryptReady();

  std::uint8_t seed[kSeedBytes];
  if (!source.Fill(seed, sizeof seed)) {
    support::Wipe(seed, sizeof seed);
    return false;
  }
  HmacDrbg random(seed, sizeof seed);
  support::Wipe(seed, sizeof seed);

  const auto bits = static_cast<unsigned>(8 * length);
  const unsigned pBits = (bits + 1) / 2;
  const unsigned qBits = bits - pBits;
  const Mpi p = NewSecretMpi();
  const Mpi q = NewSecretMpi();
  if (!GeneratePrime(random, pBits, p.get(), nullptr) ||
      !GeneratePrime(random, qBits, q.get(), p.get())) {
    return false;
  }
  const Mpi n = NewMpi();
  gcry_mpi_mul(n.get(), p.get(), q.get());

  // d = e^-1 mod (p - 1)(q - 1), the product and not the least common multiple.
  const Mpi phi = NewSecretMpi();
  gcry_mpi_sub_ui(p.get(), p.get(), 1);
  gcry_mpi_sub_ui(q.get(), q.get(), 1);
  gcry_mpi_mul(phi.get(), p.get(), q.get());
  const Mpi e = MpiFromUnsigned(kPublicExponent);
  const Mpi d = NewSecretMpi();
  if (gcry_mpi_invm(d.get(), e.get(), phi.get()) == 0) return false;  // excluded by the primes

  MpiToBytes(n.get(), modulus, length);
  MpiToBytes(d.get(), exponent, length);
  return true;
}

}  // namespace vmzim::crypto
