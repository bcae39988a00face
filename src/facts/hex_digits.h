// Hex digits as the interface writes them (upper case, two a byte) and reads
// them (either case).
#pragma once
#include <cstdint>

namespace vmzim::facts {

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// The value of a hex digit in either case, -1 for any other character.
constexpr int HexDigitValue(char32_t c) noexcept {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
  return -1;
}

// The upper-case digit of the high and of the low half of a byte.
constexpr char HighHexDigit(std::uint8_t byte) noexcept { return kHexDigits[byte >> 4]; }
constexpr char LowHexDigit(std::uint8_t byte) noexcept { return kHexDigits[byte & 0x0F]; }

}  // namespace vmzim::facts
