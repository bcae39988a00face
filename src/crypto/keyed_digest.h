// HMAC and PBKDF2 (RFC 2898) over SHA-1 or SHA-256, from libgcrypt: the
// passphrase protection of the standard key file. Both report a failure of
// the library as false, with the output zeroed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace vmzim::crypto {

enum class KeyedDigest { Sha1, Sha256 };

// 20 for SHA-1, 32 for SHA-256.
std::size_t KeyedDigestBytes(KeyedDigest digest) noexcept;

// out = PBKDF2 with HMAC-digest over passphrase (any length, also empty),
// salt and iterations (at least 1), as many bytes as out holds.
[[nodiscard]] bool DerivePbkdf2(KeyedDigest digest, std::span<const std::uint8_t> passphrase,
                                std::span<const std::uint8_t> salt, std::uint32_t iterations,
                                std::span<std::uint8_t> out) noexcept;

// out (KeyedDigestBytes(digest) bytes) = HMAC-digest of data under key.
[[nodiscard]] bool ComputeHmac(KeyedDigest digest, std::span<const std::uint8_t> key,
                               std::span<const std::uint8_t> data,
                               std::span<std::uint8_t> out) noexcept;

}  // namespace vmzim::crypto
