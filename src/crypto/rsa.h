// RSA with the fixed public exponent 65537 (the signatures over it are in
// iso9796.h). Pure functions on caller buffers that never throw. The public
// routines never fail; for a zero modulus they write zero bytes. The private
// routines report a pair (n, d) that is no RSA key, since their result could
// not be checked.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "crypto/rsa_key_record.h"
#include "platform/random_source.h"

namespace vmzim::crypto {

using RsaView = std::span<const std::uint8_t, kRsaBytes>;
using RsaOut = std::span<std::uint8_t, kRsaBytes>;

// output = input^65537 mod modulus.
void RsaPublicOperation(RsaView modulus, RsaView input, RsaOut output) noexcept;

// output = input^exponent mod modulus for an RSA key (65537 * d = 1 modulo
// lambda(n)), bit for bit the plain exponentiation's, computed with CRT from
// the factors recovered from (n, d), on an input blinded with numbers from
// random, and checked with 65537 before it is written (rsa_private_power.h).
// The factors and the blinding pair are kept in state, the key's own (see
// RsaKeyRecord::privateState), or nowhere for null. Done, or with output all
// zero bytes: NotAKey when the pair is no such key (a zero or even modulus,
// or a result that fails its check, as a damaged key gives), NoRandom when
// the random source failed (the input is never used unblinded).
[[nodiscard]] PrivateResult RsaPrivateOperation(platform::RandomSource& random,
                                                PrivateKeyState* state, RsaView modulus,
                                                RsaView exponent, RsaView input,
                                                RsaOut output) noexcept;

// Bit length of a length-byte modulus.
unsigned ModulusBitLength(const std::uint8_t* modulus, std::size_t length) noexcept;

// d = 65537^-1 mod (p - 1)(q - 1), from primes in inputLength-byte buffers,
// written to outputLength bytes. Zero bytes when p or q is below 2 or 65537
// has no inverse modulo the product.
void ComputePrivateExponent(const std::uint8_t* p, const std::uint8_t* q, std::size_t inputLength,
                            std::uint8_t* d, std::size_t outputLength) noexcept;

}  // namespace vmzim::crypto
