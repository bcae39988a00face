/*
 * Converts key names between their fields and colon-separated text. FormatKeyName escapes the bank
 * code and user ID, so that a colon inside them is not taken for a separator. ParseKeyName undoes
 * this by calling NextToken on one shared view, which each call shortens.
 */
#include "keyfile/key_name.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace vmzim::keyfile {

namespace {

constexpr char16_t kEscape = u'?';
constexpr char16_t kSeparator = u':';

// The characters that are escaped, judged by the low 8 bits that the file
// keeps of each unit.
bool NeedsEscape(char16_t unit) noexcept {
  // A unit such as 0x013A counts as a colon, since its low byte is 0x3A.
  switch (unit & 0xFF) {
    case '\'':
    case '+':
    case ':':
    case '?':
    case '@':
      return true;
    default:
      return false;
  }
}

void AppendAscii(std::u16string& out, const char* text) {
  for (; *text != '\0'; ++text) out.push_back(static_cast<unsigned char>(*text));
}

void AppendEscaped(std::u16string& out, const support::WideString& text) {
  for (const char16_t unit : text.CompareView()) {
    if (NeedsEscape(unit)) out.push_back(kEscape);
    out.push_back(unit);
  }
}

// Takes one token from the front of rest.
std::u16string NextToken(std::u16string_view& rest) {
  std::u16string token;
  // From "A?:B:S" this takes "A:B" and leaves "S". A zero unit is not consumed, so later calls
  // stop at it too and return empty tokens.
  while (!rest.empty() && rest.front() != u'\0') {
    const char16_t unit = rest.front();
    rest.remove_prefix(1);
    if (unit == kSeparator) break;
    if (unit == kEscape) {
      // An escape with nothing after it is dropped, and the token ends.
      if (rest.empty() || rest.front() == u'\0') break;
      token.push_back(rest.front());
      rest.remove_prefix(1);
      continue;
    }
    token.push_back(unit);
  }
  return token;
}

std::int32_t LeadingNumber(const std::u16string& token) {
  support::WideString text = support::WideString::FromUnits(token);
  return text.ParseLeadingNumber(false);
}

}  // namespace

support::WideString FormatKeyName(const KeyName& name) {
  char number[32];
  std::u16string text;
  std::snprintf(number, sizeof number, "%ld", static_cast<long>(name.countryCode));
  AppendAscii(text, number);
  text.push_back(kSeparator);
  AppendEscaped(text, name.bankCode);
  text.push_back(kSeparator);
  AppendEscaped(text, name.userId);
  text.push_back(kSeparator);
  if (name.keyType != 0) text.push_back(static_cast<unsigned char>(name.keyType));
  // The format brings its own leading colon, so the type keeps its place even when absent: type 0,
  // number 1 and version 2 end the text in "::1:2".
  std::snprintf(number, sizeof number, ":%ld:%ld", static_cast<long>(name.keyNumber),
                static_cast<long>(name.keyVersion));
  AppendAscii(text, number);
  return support::WideString::FromUnits(text);
}

KeyName ParseKeyName(const support::WideString& text) {
  std::u16string_view rest = text.View();
  KeyName name;
  // Each token is taken in its own statement because the order of the calls decides which field
  // gets which token.
  name.countryCode = LeadingNumber(NextToken(rest));
  name.bankCode = support::WideString::FromUnits(NextToken(rest));
  name.userId = support::WideString::FromUnits(NextToken(rest));
  const std::u16string type = NextToken(rest);
  name.keyType = type.empty() ? 0 : static_cast<char>(type.front() & 0xFF);
  name.keyNumber = LeadingNumber(NextToken(rest));
  name.keyVersion = LeadingNumber(NextToken(rest));
  return name;
}

}  // namespace vmzim::keyfile
