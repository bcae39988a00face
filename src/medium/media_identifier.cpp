#include "medium/media_identifier.h"

namespace vmzim::medium {

namespace {

constexpr char kQueryStart = '?';
constexpr char kPairSeparator = '&';
constexpr char kValueStart = '=';
constexpr std::string_view kUserNameQuery = "UserName";
constexpr std::string_view kContactIndexQuery = "ContactIndex";
constexpr std::string_view kDialogUserName = "dialog";
constexpr std::string_view kUserNamePrefix = "HBCI";

bool IsSlash(char c) noexcept { return c == '\\' || c == '/'; }

bool IsWhiteSpace(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::string NarrowPathText(const support::WideString& text) {
  std::string narrow = support::NarrowLowBytes(text);
  const std::size_t zero = narrow.find('\0');
  if (zero != std::string::npos) narrow.resize(zero);
  return narrow;
}

std::string_view IdentifierPath(std::string_view identifier) noexcept {
  return identifier.substr(0, identifier.find(kQueryStart));
}

std::optional<std::string_view> QueryValue(std::string_view identifier,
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

std::string_view FileNameOfPath(std::string_view path) noexcept {
  std::size_t start = 0;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const char c = path[i];
    if ((IsSlash(c) || c == ':') && !IsSlash(path[i + 1])) start = i + 1;
  }
  return path.substr(start);
}

std::string_view ExtensionOfFileName(std::string_view fileName) noexcept {
  const std::size_t dot = fileName.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : fileName.substr(dot);
}

char LowerAsciiLetter(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAsciiLetter(a[i]) != LowerAsciiLetter(b[i])) return false;
  }
  return true;
}

std::string UserNameFromIdentifier(std::string_view identifier) {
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

std::int32_t QueryContactIndex(std::string_view identifier) noexcept {
  const auto value = QueryValue(identifier, kContactIndexQuery);
  if (!value) return 0;
  std::size_t i = 0;
  while (i < value->size() && IsWhiteSpace((*value)[i])) ++i;
  bool negative = false;
  if (i < value->size() && ((*value)[i] == '+' || (*value)[i] == '-')) {
    negative = (*value)[i] == '-';
    ++i;
  }
  std::uint32_t number = 0;
  for (; i < value->size() && (*value)[i] >= '0' && (*value)[i] <= '9'; ++i) {
    number = number * 10u + static_cast<std::uint32_t>((*value)[i] - '0');
  }
  if (negative) number = 0u - number;
  return static_cast<std::int32_t>(number);
}

}  // namespace vmzim::medium
