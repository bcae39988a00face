// HexToBytes on fuzzer text, checked against a plain reading of its rules:
// leading "00" pairs dropped, a last unpaired character ignored, short text
// right-aligned, long text keeping its first width pairs, digits judged by
// the low 8 bits of a unit. The first byte chooses the width (0 to 127); the
// output buffer has exactly that size, so a write past it is caught.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "crypto/hex.h"

using namespace vmzim;
using namespace vmzim::support;
using namespace vmzim::crypto;

namespace {

std::uint8_t Digit(char16_t unit) {
  const unsigned c = unit & 0xFFu;
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  return 0;
}

std::string Expected(const std::u16string& text, std::size_t width) {
  std::size_t start = 0;
  while (text.size() - start >= 2 && text[start] == u'0' && text[start + 1] == u'0') start += 2;
  const std::size_t pairs = (text.size() - start) / 2;
  std::string out(width, '\0');
  const std::size_t used = pairs < width ? pairs : width;
  for (std::size_t i = 0; i < used; ++i) {
    out[width - used + i] =
        static_cast<char>(Digit(text[start + 2 * i]) * 16 + Digit(text[start + 2 * i + 1]));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t width = data[0] & 0x7F;
  std::u16string text((size - 1) / 2, u'\0');
  std::memcpy(text.data(), data + 1, text.size() * 2);
  std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[width]);
  if (width != 0) std::memset(out.get(), 0xCC, width);
  HexToBytes(text, out.get(), width);
  const std::string expected = Expected(text, width);
  if (width != 0 && std::memcmp(out.get(), expected.data(), width) != 0) std::abort();
  return 0;
}
