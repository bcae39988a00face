#include "hex_text.h"

#include "facts/hex_digits.h"

namespace rdhtool {
namespace {

int DigitValue(char c) noexcept {
  return vmzim::facts::HexDigitValue(static_cast<unsigned char>(c));
}

}  // namespace

std::optional<std::string> NormalizeHex(std::string_view text) {
  std::string hex;
  hex.reserve(text.size());
  for (const char c : text) {
    if (c == ' ' || c == ':') continue;
    const int value = DigitValue(c);
    if (value < 0) return std::nullopt;
    hex += vmzim::facts::kHexDigits[value];
  }
  if (hex.empty()) return std::nullopt;
  return hex;
}

std::vector<std::uint8_t> HexToBytes(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int high = DigitValue(hex[i]);
    const int low = DigitValue(hex[i + 1]);
    bytes.push_back(static_cast<std::uint8_t>(((high < 0 ? 0 : high) << 4) | (low < 0 ? 0 : low)));
  }
  return bytes;
}

std::string BytesToHex(std::span<const std::uint8_t> bytes) {
  return GroupedHex(bytes, bytes.size() == 0 ? 1 : bytes.size(), "");
}

std::string GroupedHex(std::span<const std::uint8_t> bytes, std::size_t groupBytes,
                       std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0 && i % groupBytes == 0) text += separator;
    text += vmzim::facts::HighHexDigit(bytes[i]);
    text += vmzim::facts::LowHexDigit(bytes[i]);
  }
  return text;
}

}  // namespace rdhtool
