#include "crypto/hex.h"

#include <cstring>

#include "facts/hex_digits.h"
#include "support/errors.h"

namespace vmzim::crypto {

namespace {

// A digit judged by the low eight bits of its code unit; anything else is 0.
std::uint8_t DigitValue(char16_t unit) noexcept {
  const int value = facts::HexDigitValue(static_cast<char32_t>(unit & 0xFF));
  return static_cast<std::uint8_t>(value < 0 ? 0 : value);
}

}  // namespace

support::WideString BytesToHex(const std::uint8_t* bytes, std::size_t length) {
  if (length > 0x1FFFFFFFu) support::ThrowHresult(E_OUTOFMEMORY);
  support::WideString text = support::WideString::Allocate(2 * length);
  char16_t* units = text.MutableUnits();
  for (std::size_t i = 0; i < length; ++i) {
    units[2 * i] = static_cast<char16_t>(facts::HighHexDigit(bytes[i]));
    units[2 * i + 1] = static_cast<char16_t>(facts::LowHexDigit(bytes[i]));
  }
  return text;
}

void HexToBytes(std::u16string_view text, std::uint8_t* out, std::size_t width) noexcept {
  // Leading "00" pairs go first, pair by pair: 000A keeps 0A.
  while (text.size() >= 2 && text[0] == u'0' && text[1] == u'0') text.remove_prefix(2);
  std::size_t pairs = text.size() / 2;  // a last unpaired character is never read
  if (pairs > width) pairs = width;     // the most significant pairs fill the buffer
  const std::size_t zeros = width - pairs;
  if (zeros != 0) std::memset(out, 0, zeros);
  for (std::size_t i = 0; i < pairs; ++i) {
    out[zeros + i] =
        static_cast<std::uint8_t>(DigitValue(text[2 * i]) * 16 + DigitValue(text[2 * i + 1]));
  }
}

}  // namespace vmzim::crypto
