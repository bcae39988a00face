/*
 * Builds command lines for a POSIX shell, with the path quoted where needed.
 */
#include "suggested_commands.h"

#include "platform/path.h"

namespace rdhtool {
namespace {

bool IsPlainWordCharacter(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("@%_+=:,./-").find(c) != std::string_view::npos;
}

}  // namespace

std::string ShellQuoted(std::string_view word) {
  // An empty word is not plain: it becomes '' so that it still counts as an argument.
  bool plain = !word.empty();
  for (const char c : word) plain = plain && IsPlainWordCharacter(c);
  if (plain) return std::string(word);
  std::string quoted = "'";
  for (const char c : word) {
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
    // and a new one opened: it's becomes 'it'\''s'.
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string CommandToMakePrivate(const std::string& path) {
  if (!vmzim::platform::OthersMayAccess(path)) return {};
  return "chmod 600 " + ShellQuoted(path);
}

std::string CommandToRemove(const std::string& path) { return "shred -u " + ShellQuoted(path); }

}  // namespace rdhtool
