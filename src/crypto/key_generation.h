#pragma once
#include <cstddef>
#include <cstdint>

// Generates an RSA key pair for e = 65537 with a modulus of 8 * length bits
// and writes n and d as length bytes each. The random generator is seeded
// anew from the system's random source for every pair; the primes and all
// intermediate values are wiped before returning. Returns false only when
// the system's random source fails (outputs are then zero).
bool GenerateRsaKeyPair(std::size_t length, std::uint8_t* modulus, std::uint8_t* exponent) noexcept;
