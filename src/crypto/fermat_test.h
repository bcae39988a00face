// The Fermat test with base 2 of the prime search. Private to src/crypto.
#pragma once
#include "crypto/gcrypt_library.h"

namespace vmzim::crypto {

// Whether 2^a mod a = 2, for an odd a > 2. Numbers of up to 2048 bits are
// raised in Montgomery arithmetic on fixed-size limb arrays, whose time and
// memory accesses depend on a's bit length only; larger ones go through
// gcry_mpi_powm. Intermediate values are wiped.
bool PassesFermatTestBase2(gcry_mpi_t a) noexcept;

}  // namespace vmzim::crypto
