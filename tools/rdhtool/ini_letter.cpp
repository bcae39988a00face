/*
 * Computes two values by which people can compare public keys, the hash for the letter and a short
 * fingerprint. Both drop leading zero bytes, right-align the number in a zeroed buffer of fixed
 * width and hash the whole buffer, so extra leading zeros in the input do not change the result.
 */
#include "ini_letter.h"

#include <algorithm>
#include <array>
#include <vector>

#include "hex_text.h"

namespace rdhtool {
namespace {

constexpr std::size_t kModulusBytes = 96;
constexpr std::size_t kFingerprintBytes = 8;

std::span<const std::uint8_t> Significant(std::span<const std::uint8_t> number) noexcept {
  std::size_t skip = 0;
  while (skip < number.size() && number[skip] == 0) ++skip;
  return number.subspan(skip);
}

// Copies the number's significant bytes right-aligned into the field of
// kIniLetterNumberBytes, left-filled with zeros.
void PutFilled(std::span<std::uint8_t> field, std::span<const std::uint8_t> number) {
  const std::span<const std::uint8_t> digits = Significant(number);
  // The limit keeps the copy inside the field; a longer number would lose its leading bytes.
  const std::size_t n = std::min(digits.size(), field.size());
  std::copy(digits.end() - static_cast<std::ptrdiff_t>(n), digits.end(),
            field.end() - static_cast<std::ptrdiff_t>(n));
}

}  // namespace

Ripemd160Digest IniLetterHash(std::span<const std::uint8_t> exponent,
                              std::span<const std::uint8_t> modulus) {
  // The exponent 01 00 01 lands in bytes 125 to 127, and the modulus ends at byte 255.
  std::array<std::uint8_t, 2 * kIniLetterNumberBytes> message{};
  PutFilled(std::span(message).first(kIniLetterNumberBytes), exponent);
  PutFilled(std::span(message).last(kIniLetterNumberBytes), modulus);
  return PublicDigest(message);
}

std::string ModulusFingerprint(std::string_view modulusHex) {
  const std::vector<std::uint8_t> digits = HexBytes(modulusHex);
  // all_of is also true for no bytes at all, so an empty input ends here too.
  if (std::all_of(digits.begin(), digits.end(), [](std::uint8_t b) { return b == 0; })) return {};
  std::array<std::uint8_t, kModulusBytes> modulus{};
  const std::span<const std::uint8_t> significant = Significant(digits);
  const std::size_t n = std::min(significant.size(), modulus.size());
  std::copy(significant.end() - static_cast<std::ptrdiff_t>(n), significant.end(),
            modulus.end() - static_cast<std::ptrdiff_t>(n));
  const Ripemd160Digest digest = PublicDigest(modulus);
  return GroupedHex(std::span<const std::uint8_t>(digest.data(), kFingerprintBytes), 2, " ");
}

}  // namespace rdhtool
