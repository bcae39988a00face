// The security media identifier: the key file's path, optionally followed by
// "?" and a query part of name=value pairs separated by "&". Everything here
// works on its narrow form; names are matched exactly, case counting, and a
// value runs to the next "&" or the end (there is no escaping).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/wide_string.h"

namespace vmzim::medium {

// Identifiers longer than this many characters are refused (E_INVALIDARG).
constexpr std::size_t kMaxMediaIdentifierLength = 260;

// The narrow form of an identifier or path: the low byte of each unit, up to
// the first zero unit (the text as the file system sees it).
std::string NarrowPathText(const support::WideString& text);

// The path: the identifier up to its first "?".
std::string_view IdentifierPath(std::string_view identifier) noexcept;

// The value of a query name, or nullopt when it is absent. The lookup walks
// the pairs from the "?" and stops at the first pair that begins with the
// name: unless "=" follows the name there, the name counts as absent.
std::optional<std::string_view> QueryValue(std::string_view identifier,
                                           std::string_view name) noexcept;

// The user name: the query value "UserName" when there is one (maybe empty);
// otherwise from the base name of the file (the name after the last
// separator, without the text from its last dot): "dialog" for a base name
// "dialog" in any case, the rest after a leading "HBCI" in any case, and
// empty for any other name.
std::string UserNameFromIdentifier(std::string_view identifier);

// The query value "ContactIndex" read as a decimal number: leading white
// space skipped, an optional sign, then digits up to the first other
// character (wrapping modulo 2^32); 0 when absent or without digits.
std::int32_t QueryContactIndex(std::string_view identifier) noexcept;

// The file name of a path: the text after the last separator, a separator
// being "\", "/" or ":" followed by a character that is neither "\" nor "/".
std::string_view FileNameOfPath(std::string_view path) noexcept;

// The extension of a file name: from its last dot to the end, or empty.
std::string_view ExtensionOfFileName(std::string_view fileName) noexcept;

// A to Z lowered to a to z; every other byte unchanged.
char LowerAsciiLetter(char c) noexcept;
// Equal texts when A to Z are taken as a to z.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept;

}  // namespace vmzim::medium
