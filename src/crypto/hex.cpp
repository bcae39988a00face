#include "crypto/hex.h"

#include <cstring>
#include <span>

#include "facts/hex_text.h"
#include "support/errors.h"

namespace vmzim::crypto {

support::WideString BytesToHex(const std::uint8_t* bytes, std::size_t length) {
  if (length > 0x1FFFFFFFu) support::ThrowHresult(E_OUTOFMEMORY);
  support::WideString text = support::WideString::Allocate(2 * length);
  if (length != 0) {
    facts::WriteHex(std::span<const std::uint8_t>(bytes, length),
                    std::span<char16_t>(text.MutableUnits(), 2 * length));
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
  if (pairs != 0) facts::ReadHex(text, std::span<std::uint8_t>(out + zeros, pairs));
}

}  // namespace vmzim::crypto
