// RSA with the fixed public exponent 65537 and ISO/IEC 9796-1 signatures
// over 20-byte digests. Pure functions on caller buffers: they never fail
// and never throw. Callers pass a non-zero modulus; for a zero modulus every
// routine writes zero bytes (and verification answers 0).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "crypto/rsa_key_record.h"

constexpr std::size_t kDigestBytes = 20;
using DigestView = std::span<const std::uint8_t, kDigestBytes>;
using RsaView = std::span<const std::uint8_t, kRsaBytes>;
using RsaOut = std::span<std::uint8_t, kRsaBytes>;

enum class SignatureMode { Iso9796, Rsa };

// output = input^65537 mod modulus.
void RsaPublicOperation(RsaView modulus, RsaView input, RsaOut output) noexcept;

// output = input^exponent mod modulus, blinded against timing attacks with a
// fresh random factor r (the input times r^65537 is raised to the exponent,
// the power multiplied by r^-1). For every RSA key (65537 * d = 1 modulo
// lambda(n)) the result is exactly the plain exponentiation's. A pair that is
// no such key fails a check of the result with 65537 (short of contrived
// small cases) and is then computed plainly.
void RsaPrivateOperation(RsaView modulus, RsaView exponent, RsaView input, RsaOut output) noexcept;

// The ISO/IEC 9796-1 representative of digest in length bytes with
// representativeBits (ks) significant bits.
void BuildIso9796Representative(DigestView digest, std::size_t length, unsigned representativeBits,
                                std::uint8_t* out) noexcept;

// Bit length of a length-byte modulus.
unsigned ModulusBitLength(const std::uint8_t* modulus, std::size_t length) noexcept;

// Signs digest with n and d: mode Iso9796 gives min(s, n - s), mode Rsa the
// raw s = IR^d mod n. length is the modulus length (96).
void SignDigest(DigestView digest, std::size_t length, const std::uint8_t* modulus,
                const std::uint8_t* exponent, SignatureMode mode, std::uint8_t* signature) noexcept;

// 3: reduced ISO/IEC 9796-1 form; 2: n minus the raw value; 1: the raw value
// above n/2; 0: no valid signature.
int VerifyDigestSignature(DigestView digest, std::size_t length, const std::uint8_t* modulus,
                          const std::uint8_t* signature) noexcept;

// d = 65537^-1 mod (p - 1)(q - 1), from primes in inputLength-byte buffers,
// written to outputLength bytes. Zero bytes when p or q is below 2 or 65537
// has no inverse modulo the product.
void ComputePrivateExponent(const std::uint8_t* p, const std::uint8_t* q, std::size_t inputLength,
                            std::uint8_t* d, std::size_t outputLength) noexcept;
