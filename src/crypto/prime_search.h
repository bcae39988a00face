// The prime search of key generation. Private to src/crypto.
#pragma once
#include <cstddef>
#include <cstdint>

#include "crypto/gcrypt_library.h"

namespace vmzim::crypto {

// The random bytes one search reads: 4 bytes for each 32-bit digit of a
// number of bits bits.
std::size_t PrimeSearchRandomBytes(unsigned bits) noexcept;

// Searches the interval [3 * 2^(bits - 2), 2^bits - 1] for a probable prime,
// from the start that random (PrimeSearchRandomBytes(bits) bytes, read as a
// big-endian integer r) selects: a = low + r mod (high - low + 1), made odd,
// then upwards in steps of 2. A candidate passes when no odd prime from 3 to
// 8191 divides it and 2^a mod a = 2 (Fermat, base 2). Sets prime (a secure
// integer) to the first candidate that passes and returns true; returns false
// when none passes up to the top of the interval or bits is below 2.
bool SearchPrime(unsigned bits, const std::uint8_t* random, gcry_mpi_t prime) noexcept;

}  // namespace vmzim::crypto
