// Hex text as the tool reads it from the command line and shows it. The
// conversions themselves are the component's (facts/hex_text.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "facts/hex_text.h"

namespace rdhtool {

using vmzim::facts::HexBytes;
using vmzim::facts::HexText;

// The argument without spaces and colons, in upper case; nullopt when
// anything else than hex digits remains or nothing does.
std::optional<std::string> NormalizeHex(std::string_view text);

// Upper-case hex of the bytes in groups of groupBytes, separated by
// separator: ("A1B2 C3D4", 2, " ").
std::string GroupedHex(std::span<const std::uint8_t> bytes, std::size_t groupBytes,
                       std::string_view separator);

}  // namespace rdhtool
