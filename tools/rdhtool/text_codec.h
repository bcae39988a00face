// Conversions between the UTF-8 text of the command line and the terminal and
// the 16-bit units of the component's strings.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace rdhtool {

// UTF-8 to UTF-16. A byte that does not start a well-formed sequence is taken
// as the ISO 8859-1 character of its value, so text from a Latin-1 terminal
// still arrives character for character.
std::u16string Utf8ToUtf16(std::string_view text);
// The same, appended to out, stopping before out would exceed maxUnits units
// (a pair of surrogates is never split).
void AppendUtf8AsUtf16(std::string_view text, std::u16string& out, std::size_t maxUnits);

// The UTF-8 bytes of one code point (at most U+10FFFF) into bytes; returns
// how many were written.
inline constexpr std::size_t kMaxUtf8Bytes = 4;
std::size_t EncodeUtf8(char32_t c, char (&bytes)[kMaxUtf8Bytes]) noexcept;

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Each byte as the unit of the same value: the component narrows every unit
// to its low byte, so a file path passed this way reaches the file system
// byte for byte.
std::u16string BytesToUnits(std::string_view bytes);

// True when a and b differ at most in the case of the letters A to Z.
bool EqualIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) noexcept;

// The first unit above U+00FF, or npos. Key files hold one byte per
// character: such a unit would be stored as its low byte only.
std::size_t FindUnitBeyondLatin1(std::u16string_view text) noexcept;

}  // namespace rdhtool
