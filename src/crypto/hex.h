// Hex text and fixed-width numbers: upper-case hex, two characters a byte;
// numbers big-endian in fixed-width buffers, right-aligned.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/wide_string.h"

namespace vmzim::crypto {

// Exactly 2 * length upper-case hex characters (null for length 0). Throws
// E_OUTOFMEMORY when the string cannot be allocated.
support::WideString BytesToHex(const std::uint8_t* bytes, std::size_t length);

// Fills exactly width bytes and never fails: leading "00" pairs are dropped,
// a last unpaired character is ignored, a short text is right-aligned and
// zero-filled, a long one keeps its first width pairs, and a character that
// is no hex digit (judged by its low 8 bits) reads as 0. Empty text gives
// all zero bytes.
void HexToBytes(std::u16string_view text, std::uint8_t* out, std::size_t width) noexcept;

}  // namespace vmzim::crypto
