#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/random_source.h"

namespace vmzim::crypto {

// The modulus lengths, in bytes, that GenerateRsaKeyPair supports: its prime
// search rejects every prime up to 8191, so shorter primes cannot be found.
constexpr std::size_t kMinRsaKeyBytes = 4;
constexpr std::size_t kMaxRsaKeyBytes = 512;

// Generates an RSA key pair for e = 65537 with a modulus of 8 * length bits
// and writes n and d as length bytes each. The random generator is seeded
// anew from random for every pair, and draws nothing else from anywhere: the
// same bytes from random give the same pair. The primes and all
// intermediate values are wiped before returning. Returns false when the
// random source fails, when memory runs out, or for a length outside
// kMinRsaKeyBytes .. kMaxRsaKeyBytes; both outputs are then zero.
bool GenerateRsaKeyPair(platform::RandomSource& random, std::size_t length, std::uint8_t* modulus,
                        std::uint8_t* exponent) noexcept;

}  // namespace vmzim::crypto
