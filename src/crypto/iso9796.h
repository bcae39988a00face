// ISO/IEC 9796-1 signatures over 20-byte digests with the RSA keys of
// rsa.h. Pure functions on caller buffers that never throw. Signing fails
// for a pair (n, d) that is no RSA key (a zero modulus among them), writing
// zero bytes; verification with a zero modulus answers 0.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "crypto/rsa.h"

namespace vmzim::crypto {

constexpr std::size_t kDigestBytes = 20;
using DigestView = std::span<const std::uint8_t, kDigestBytes>;

enum class SignatureMode { Iso9796, Rsa };

// The ISO/IEC 9796-1 representative of digest in length bytes with
// representativeBits (ks) significant bits.
void BuildIso9796Representative(DigestView digest, std::size_t length, unsigned representativeBits,
                                std::uint8_t* out) noexcept;

// Signs digest with n and d: mode Iso9796 gives min(s, n - s), mode Rsa the
// raw s = IR^d mod n, computed as RsaPrivateOperation does with random and
// state. length is the modulus length (96). Done, or with a signature of
// zero bytes: NotAKey when (n, d) is no RSA key or length is not 96,
// NoRandom when the random source failed.
[[nodiscard]] PrivateResult SignDigest(platform::RandomSource& random, PrivateKeyState* state,
                                       DigestView digest, std::size_t length,
                                       const std::uint8_t* modulus, const std::uint8_t* exponent,
                                       SignatureMode mode, std::uint8_t* signature) noexcept;

// 3: reduced ISO/IEC 9796-1 form; 2: n minus the raw value; 1: the raw value
// above n/2; 0: no valid signature.
int VerifyDigestSignature(DigestView digest, std::size_t length, const std::uint8_t* modulus,
                          const std::uint8_t* signature) noexcept;

}  // namespace vmzim::crypto
