// RSA with the fixed public exponent 65537 (the signatures over it are in
// iso9796.h). Pure functions on caller buffers: they never fail and never
// throw. Callers pass a non-zero modulus; for a zero modulus every routine
// writes zero bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "crypto/rsa_key_record.h"

using RsaView = std::span<const std::uint8_t, kRsaBytes>;
using RsaOut = std::span<std::uint8_t, kRsaBytes>;

// output = input^65537 mod modulus.
void RsaPublicOperation(RsaView modulus, RsaView input, RsaOut output) noexcept;

// output = input^exponent mod modulus, blinded against timing attacks with a
// fresh random factor r (the input times r^65537 is raised to the exponent,
// the power multiplied by r^-1). For every RSA key (65537 * d = 1 modulo
// lambda(n)) the result is exactly the plain exponentiation's. A pair that is
// no such key fails a check of the result with 65537 (short of contrived
// small cases) and is then computed plainly.
void RsaPrivateOperation(RsaView modulus, RsaView exponent, RsaView input, RsaOut output) noexcept;

// Bit length of a length-byte modulus.
unsigned ModulusBitLength(const std::uint8_t* modulus, std::size_t length) noexcept;

// d = 65537^-1 mod (p - 1)(q - 1), from primes in inputLength-byte buffers,
// written to outputLength bytes. Zero bytes when p or q is below 2 or 65537
// has no inverse modulo the product.
void ComputePrivateExponent(const std::uint8_t* p, const std::uint8_t* q, std::size_t inputLength,
                            std::uint8_t* d, std::size_t outputLength) noexcept;
