// The security media identifier: the key file's path, optionally followed by
// "?" and a query part of name=value pairs separated by "&". Everything here
// works on its narrow form (one byte per character, as the file system sees
// the path); names are matched exactly, case counting, and a value runs to
// the next "&" or the end (there is no escaping). Pure functions: the
// component reads identifiers with them, and a host that must know what the
// component will read (rdhtool's warnings) asks the same functions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vmzim::facts {

// Identifiers longer than this many characters are refused (E_INVALIDARG).
inline constexpr std::size_t kMaxMediaIdentifierLength = 260;
// The longest path of a new native key file (a Windows path without its
// terminating zero); a longer one is refused, not cut.
inline constexpr std::size_t kMaxNewKeyFilePath = 259;
// The extension of a new native key file begins with these characters, in
// any case.
inline constexpr std::string_view kNativeKeyFileExtension = ".rd";

inline constexpr char kQueryStart = '?';
inline constexpr char kPairSeparator = '&';
inline constexpr char kValueStart = '=';
inline constexpr std::string_view kUserNameQuery = "UserName";
inline constexpr std::string_view kContactIndexQuery = "ContactIndex";

// A to Z lowered to a to z; every other byte unchanged.
constexpr char LowerAsciiLetter(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
// Equal texts when A to Z are taken as a to z.
constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAsciiLetter(a[i]) != LowerAsciiLetter(b[i])) return false;
  }
  return true;
}

// The path: the identifier up to its first "?".
constexpr std::string_view IdentifierPath(std::string_view identifier) noexcept {
  return identifier.substr(0, identifier.find(kQueryStart));
}

// The value of a query name, or nullopt when it is absent. The lookup walks
// the pairs from the "?" and stops at the first pair that begins with the
// name: unless "=" follows the name there, the name counts as absent (so
// "?ContactIndexX=5&ContactIndex=2" has no ContactIndex).
constexpr std::optional<std::string_view> QueryValue(std::string_view identifier,
                                                     std::string_view name) noexcept {
  std::size_t position = identifier.find(kQueryStart);
  if (position == std::string_view::npos || position + 1 >= identifier.size()) {
    return std::nullopt;
  }
  ++position;
  while (!identifier.substr(position).starts_with(name)) {
    const std::size_t separator = identifier.find(kPairSeparator, position);
    if (separator == std::string_view::npos || separator + 1 >= identifier.size()) {
      return std::nullopt;
    }
    position = separator + 1;
  }
  position += name.size();
  if (position >= identifier.size() || identifier[position] != kValueStart) return std::nullopt;
  ++position;
  const std::size_t end = identifier.find(kPairSeparator, position);
  return identifier.substr(position, end == std::string_view::npos ? end : end - position);
}

// A query value read as a decimal number: leading white space skipped, an
// optional sign, then digits up to the first other character (wrapping
// modulo 2^32); 0 without digits.
constexpr std::int32_t QueryNumber(std::string_view value) noexcept {
  auto isWhiteSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  std::size_t i = 0;
  while (i < value.size() && isWhiteSpace(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
    negative = value[i] == '-';
    ++i;
  }
  std::uint32_t number = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    number = number * 10u + static_cast<std::uint32_t>(value[i] - '0');
  }
  if (negative) number = 0u - number;
  return static_cast<std::int32_t>(number);
}

// The query value "ContactIndex" as the component uses it (QueryNumber of
// QueryValue); 0 when absent. nullopt-free on purpose: absent and "0" both
// choose the first contact.
constexpr std::int32_t QueryContactIndex(std::string_view identifier) noexcept {
  const auto value = QueryValue(identifier, kContactIndexQuery);
  return value ? QueryNumber(*value) : 0;
}

// The file name of a path: the text after the last separator, a separator
// being "\", "/" or ":" followed by a character that is neither "\" nor "/".
constexpr std::string_view FileNameOfPath(std::string_view path) noexcept {
  auto isSlash = [](char c) { return c == '\\' || c == '/'; };
  std::size_t start = 0;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const char c = path[i];
    if ((isSlash(c) || c == ':') && !isSlash(path[i + 1])) start = i + 1;
  }
  return path.substr(start);
}

// The extension of a file name: from its last dot to the end, or empty.
constexpr std::string_view ExtensionOfFileName(std::string_view fileName) noexcept {
  const std::size_t dot = fileName.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : fileName.substr(dot);
}

// True when the file name of path has an extension that begins with ".rd"
// in any case: the condition for a new native key file.
constexpr bool HasNativeKeyFileExtension(std::string_view path) noexcept {
  const std::string_view extension = ExtensionOfFileName(FileNameOfPath(path));
  return extension.size() >= kNativeKeyFileExtension.size() &&
         EqualIgnoringAsciiCase(extension.substr(0, kNativeKeyFileExtension.size()),
                                kNativeKeyFileExtension);
}

// The user name: the query value "UserName" when there is one (maybe empty);
// otherwise from the base name of the file (the name after the last
// separator, without the text from its last dot): "dialog" for a base name
// "dialog" in any case, the rest after a leading "HBCI" in any case, and
// empty for any other name.
inline std::string UserNameFromIdentifier(std::string_view identifier) {
  constexpr std::string_view kDialogUserName = "dialog";
  constexpr std::string_view kUserNamePrefix = "HBCI";
  if (const auto fromQuery = QueryValue(identifier, kUserNameQuery)) {
    return std::string(*fromQuery);
  }
  std::string_view baseName = FileNameOfPath(identifier);
  baseName.remove_suffix(ExtensionOfFileName(baseName).size());
  if (EqualIgnoringAsciiCase(baseName, kDialogUserName)) return std::string(kDialogUserName);
  if (baseName.size() >= kUserNamePrefix.size() &&
      EqualIgnoringAsciiCase(baseName.substr(0, kUserNamePrefix.size()), kUserNamePrefix)) {
    return std::string(baseName.substr(kUserNamePrefix.size()));
  }
  return std::string();
}

}  // namespace vmzim::facts
