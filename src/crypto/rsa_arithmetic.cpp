#include "crypto/rsa_arithmetic.h"

#include <cstdint>

#include "platform/random_source.h"
#include "support/wipe.h"

namespace {

// A modulus for which this many random draws find no unit is no RSA modulus
// (each failure reveals a factor); it is then computed unblinded.
constexpr int kBlindingDraws = 16;
// Extra random bytes beyond the modulus length keep r mod n close to uniform.
constexpr std::size_t kBlindingExtraBytes = 8;
constexpr std::size_t kBlindingMaxBytes = 1024 / 8 + kBlindingExtraBytes;

// Draws r in [1, n - 1] with gcd(r, n) = 1 and its inverse; false when the
// random source fails or no such r turns up.
bool DrawBlindingFactor(gcry_mpi_t modulus, gcry_mpi_t r, gcry_mpi_t rInverse) noexcept {
  std::size_t length = (gcry_mpi_get_nbits(modulus) + 7) / 8 + kBlindingExtraBytes;
  if (length > kBlindingMaxBytes) length = kBlindingMaxBytes;
  std::uint8_t random[kBlindingMaxBytes];
  bool found = false;
  for (int draw = 0; draw < kBlindingDraws && !found; ++draw) {
    if (!platform::ReadSystemRandom(random, length)) break;
    const Mpi drawn = SecretMpiFromBytes(random, length);
    gcry_mpi_mod(r, drawn.get(), modulus);
    found = !MpiIsZero(r) && gcry_mpi_invm(rInverse, r, modulus) != 0;
  }
  Wipe(random, sizeof random);
  return found;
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
