// Hex literals in tests: "0A1B" -> bytes, bytes -> "0A1B".
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test {

// Two digits make one byte, high half first; an odd last digit is dropped, so "0A1" gives only 0A.
inline std::vector<std::uint8_t> Bytes(std::string_view hex) {
  auto digit = [](char c) -> std::uint8_t {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    // Whatever is left counts as A to F without a check, so callers must pass hex digits only.
    return static_cast<std::uint8_t>(c - 'A' + 10);
  };
  std::vector<std::uint8_t> out(hex.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<std::uint8_t>(digit(hex[2 * i]) << 4 | digit(hex[2 * i + 1]));
  }
  return out;
}

// A fixed-width block from hex of exactly 2 * N digits.
template <std::size_t N>
std::array<std::uint8_t, N> Block(std::string_view hex) {
  std::array<std::uint8_t, N> out{};
  const std::vector<std::uint8_t> bytes = Bytes(hex);
  // Both bounds matter: shorter text leaves zeros at the end, longer text is cut at N.
  for (std::size_t i = 0; i < N && i < bytes.size(); ++i) out[i] = bytes[i];
  return out;
}

// Writes upper-case digits, so expected literals must be upper case too.
inline std::string Hex(const std::uint8_t* bytes, std::size_t n) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

// Works for containers of bytes with data() and size(), such as Block's arrays.
template <typename Container>
std::string Hex(const Container& c) {
  return Hex(c.data(), c.size());
}

}  // namespace test
