/*
 * Raises a base to the fixed public exponent with libgcrypt's modular power.
 */
#include "crypto/rsa_arithmetic.h"

namespace vmzim::crypto {

void PublicExponentiation(gcry_mpi_t result, gcry_mpi_t base, gcry_mpi_t modulus) noexcept {
  const Mpi e = MpiFromUnsigned(kPublicExponent);
  gcry_mpi_powm(result, base, e.get(), modulus);
}

}  // namespace vmzim::crypto
