#include "hex_text.h"

namespace rdhtool {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

int DigitValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> NormalizeHex(std::string_view text) {
  std::string hex;
  hex.reserve(text.size());
  for (const char c : text) {
    if (c == ' ' || c == ':') continue;
    const int value = DigitValue(c);
    if (value < 0) return std::nullopt;
    hex += kDigits[value];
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
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace rdhtool
