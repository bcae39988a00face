/*
 * Brings typed hex into one upper-case form without separators and shows bytes as hex in groups.
 */
#include "hex_text.h"

#include <algorithm>

namespace rdhtool {

std::optional<std::string> NormalizeHex(std::string_view text) {
  std::string hex;
  hex.reserve(text.size());
  for (const char c : text) {
    // "a1:b2 c" becomes "A1B2C"; an odd number of digits is accepted.
    if (c == ' ' || c == ':') continue;
    const int value = vmzim::facts::HexDigitValue(static_cast<unsigned char>(c));
    if (value < 0) return std::nullopt;
    hex += vmzim::facts::kHexDigits[value];
  }
  if (hex.empty()) return std::nullopt;
  return hex;
}

std::string GroupedHex(std::span<const std::uint8_t> bytes, std::size_t groupBytes,
                       std::string_view separator) {
  const std::size_t group = groupBytes == 0 ? bytes.size() : groupBytes;  // 0: one group
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += group) {
    if (i > 0) text += separator;
    // The last group may be shorter: five bytes by two give "A1B2 C3D4 E5".
    text += HexText(bytes.subspan(i, std::min(group, bytes.size() - i)));
  }
  return text;
}

}  // namespace rdhtool
