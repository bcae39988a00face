// The public RSA exponentiation on libgcrypt integers, shared by the RSA
// routines, the signature scheme and key generation. Private to src/crypto.
#pragma once
#include "crypto/gcrypt_library.h"

namespace vmzim::crypto {

constexpr unsigned long kPublicExponent = 65537;

// result = base^65537 mod modulus; modulus is not zero.
void PublicExponentiation(gcry_mpi_t result, gcry_mpi_t base, gcry_mpi_t modulus) noexcept;

}  // namespace vmzim::crypto
