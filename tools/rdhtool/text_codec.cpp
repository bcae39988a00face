/*
 * Converts between UTF-8 bytes and UTF-16 units, and holds small helpers for comparing and
 * checking units. Utf8ToUtf16 and the bounded AppendUtf8AsUtf16 share one decoding loop built on
 * DecodeSequence; the way back joins surrogate pairs and encodes through EncodeUtf8. Malformed
 * input is replaced, not reported, so neither direction fails on it.
 */
#include "text_codec.h"

namespace rdhtool {
namespace {

// The length of the well-formed UTF-8 sequence at text[i] and its code
// point, or 0 when the bytes there are not one (RFC 3629: no overlong forms,
// no surrogates, nothing above U+10FFFF).
std::size_t DecodeSequence(std::string_view text, std::size_t i, char32_t& codePoint) noexcept {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
    minimum = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - i < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  // minimum catches overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must reach.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  codePoint = value;
  return length;
}

void AppendUtf8(std::string& out, char32_t c) {
  char bytes[kMaxUtf8Bytes];
  out.append(bytes, EncodeUtf8(c, bytes));
}

}  // namespace

std::size_t EncodeUtf8(char32_t c, char (&bytes)[kMaxUtf8Bytes]) noexcept {
  std::size_t n = 0;
  // For example U+00FC takes two bytes: 0xC0 | 3 = C3, then 0x80 | 0x3C = BC.
  if (c < 0x80) {
    bytes[n++] = static_cast<char>(c);
  } else if (c < 0x800) {
    bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    bytes[n++] = static_cast<char>(0xF0 | (c >> 18));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
  }
  return n;
}

void AppendUtf8AsUtf16(std::string_view text, std::u16string& out, std::size_t maxUnits) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    std::size_t length = DecodeSequence(text, i, c);
    if (length == 0) {
      // Consumes just this one byte, so decoding resumes at the next: a lone E4 becomes U+00E4.
      c = static_cast<unsigned char>(text[i]);
      length = 1;
    }
    const std::size_t units = c >= 0x10000 ? 2 : 1;
    // Tested for the whole character before anything is appended, which keeps a pair together at
    // the limit.
    if (out.size() + units > maxUnits) return;
    i += length;
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600: the upper ten bits 0x3D give D83D, the lower ten 0x200 give DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  // The limit cannot cut the text: four bytes give two units, and shorter sequences or stray bytes
  // give one.
  AppendUtf8AsUtf16(text, out, text.size());
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                          (static_cast<char32_t>(text[i + 1]) - 0xDC00));
      // The low surrogate is already used; without this step it would also come out as U+FFFD.
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

std::u16string BytesToUnits(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  // Goes through unsigned char because a signed char would extend its sign: E4 would become FFE4
  // instead of 00E4.
  for (const char b : bytes) out += static_cast<char16_t>(static_cast<unsigned char>(b));
  return out;
}

bool EqualIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) noexcept {
  const auto lower = [](char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
  };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::size_t FindUnitBeyondLatin1(std::u16string_view text) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] > 0xFF) return i;
  }
  return std::u16string_view::npos;
}

}  // namespace rdhtool
