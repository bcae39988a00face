// Bytes as hex text and back, as the interface writes and reads them, for
// text of any code unit (the component's UTF-16, a host's narrow text): two
// upper-case digits a byte, high half first. Reading never fails: a code
// unit counts by its low eight bits, and one that is no hex digit then
// reads as 0. Every function stays inside the sizes it is given.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "facts/hex_digits.h"

namespace vmzim::facts {

// The value of a digit judged by the low eight bits of its code unit; 0 for
// anything else.
template <class Unit>
constexpr std::uint8_t LenientHexDigitValue(Unit unit) noexcept {
  const int value = HexDigitValue(static_cast<char32_t>(static_cast<std::uint8_t>(unit)));
  return static_cast<std::uint8_t>(value < 0 ? 0 : value);
}

// Writes the digits of the bytes that fit into out (out.size() / 2 at most);
// returns the code units written, two a byte.
template <class Unit>
constexpr std::size_t WriteHex(std::span<const std::uint8_t> bytes, std::span<Unit> out) noexcept {
  const std::size_t n = bytes.size() < out.size() / 2 ? bytes.size() : out.size() / 2;
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = static_cast<Unit>(HighHexDigit(bytes[i]));
    out[2 * i + 1] = static_cast<Unit>(LowHexDigit(bytes[i]));
  }
  return 2 * n;
}

// Reads the leading pairs of text into out, as many as both hold (a last
// unpaired unit is never read); returns the bytes written.
template <class Unit>
constexpr std::size_t ReadHex(std::basic_string_view<Unit> text, std::span<std::uint8_t> out) noexcept {
  const std::size_t n = text.size() / 2 < out.size() ? text.size() / 2 : out.size();
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = static_cast<std::uint8_t>(LenientHexDigitValue(text[2 * i]) << 4 |
                                       LenientHexDigitValue(text[2 * i + 1]));
  }
  return n;
}

// The hex text of all the bytes.
inline std::string HexText(std::span<const std::uint8_t> bytes) {
  std::string text(2 * bytes.size(), '0');
  WriteHex(bytes, std::span<char>(text));
  return text;
}

// The bytes of all the pairs of text.
inline std::vector<std::uint8_t> HexBytes(std::string_view text) {
  std::vector<std::uint8_t> bytes(text.size() / 2);
  ReadHex(text, std::span<std::uint8_t>(bytes));
  return bytes;
}

}  // namespace vmzim::facts
