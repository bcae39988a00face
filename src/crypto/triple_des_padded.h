// Three-key triple DES (EDE, keys K1 K2 K3 in 24 bytes) in CBC mode with a
// zero IV and PKCS#5 padding: how the standard key file keeps its private
// key parts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "support/secret_buffer.h"

namespace vmzim::crypto {

constexpr std::size_t kThreeKeyTripleDesBytes = 24;

// The ciphertext of plaintext: 1 to 8 padding bytes of their count added,
// a multiple of 8 bytes. False, with out empty, when the library fails.
[[nodiscard]] bool EncryptTripleDesPadded(
    std::span<const std::uint8_t, kThreeKeyTripleDesBytes> key,
    std::span<const std::uint8_t> plaintext, std::vector<std::uint8_t>& out);

// The plaintext of ciphertext with its padding checked and removed. False,
// with out empty, for a length that is zero or not a multiple of 8, padding
// that is not 1 to 8 bytes of their count (which a wrong key gives nearly
// always) or a failing library.
[[nodiscard]] bool DecryptTripleDesPadded(
    std::span<const std::uint8_t, kThreeKeyTripleDesBytes> key,
    std::span<const std::uint8_t> ciphertext, support::SecretBuffer& out);

}  // namespace vmzim::crypto
