// The two RSA exponentiations on libgcrypt integers, shared by the RSA
// routines, the signature scheme and key generation. Private to src/crypto.
#pragma once
#include "crypto/gcrypt_library.h"

constexpr unsigned long kPublicExponent = 65537;

// result = base^65537 mod modulus; modulus is not zero.
void PublicExponentiation(gcry_mpi_t result, gcry_mpi_t base, gcry_mpi_t modulus) noexcept;

// result = base^exponent mod modulus; modulus is not zero and result is a
// secure integer. The base is blinded with a fresh random r coprime to the
// modulus, drawn from the system's random source: (base * r^e)^d * r^-1
// equals base^d for every RSA key (e * d = 1 modulo lambda(n)). The result is
// checked with e; a pair (n, d) that fails the check is no RSA key for
// e = 65537, and its result is computed plainly instead, as it is when the
// random source fails.
void PrivateExponentiation(gcry_mpi_t result, gcry_mpi_t base, gcry_mpi_t exponent,
                           gcry_mpi_t modulus) noexcept;
