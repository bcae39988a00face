// The values of an INI letter: what the user sends the bank on paper so that
// the bank can check the public keys it received electronically before it
// activates them.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "facts/ripemd160.h"

namespace rdhtool {

using vmzim::facts::Ripemd160Digest;

// RIPEMD-160 of a public value (a key, a message the demo signs), its state
// in ordinary memory: the tool leaves libgcrypt's set-up and its secure
// memory to the component.
inline Ripemd160Digest PublicDigest(std::span<const std::uint8_t> bytes) noexcept {
  return vmzim::facts::Ripemd160(bytes.data(), bytes.size(),
                                 vmzim::facts::DigestMemory::kOrdinary);
}

// The public exponent of every key of the procedure, 65537.
inline constexpr std::uint8_t kPublicExponent[] = {0x01, 0x00, 0x01};
// The width to which exponent and modulus are filled for the hash value.
inline constexpr std::size_t kIniLetterNumberBytes = 128;

// The hash value of an HBCI RDH INI letter: RIPEMD-160 over the exponent and
// then the modulus, each a big-endian number left-filled with zero bytes to
// 128 bytes (256 bytes in all). Leading zero bytes of the inputs are
// dropped first; each input must have at most 128 significant bytes.
Ripemd160Digest IniLetterHash(std::span<const std::uint8_t> exponent,
                              std::span<const std::uint8_t> modulus);

// A short fingerprint of a modulus for tables: the first 8 bytes of the
// RIPEMD-160 digest of its 96-byte form, "1A2B 3C4D 5E6F 7081". Empty for an
// all-zero modulus (no key).
std::string ModulusFingerprint(std::string_view modulusHex);

}  // namespace rdhtool
