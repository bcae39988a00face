#include "suggested_commands.h"

namespace rdhtool {

// cmd.exe: a word with a space or one of its special characters goes in
// double quotes (a double quote cannot stand in a file name).
std::string ShellQuoted(std::string_view word) {
  const bool plain =
      !word.empty() && word.find_first_of(" \t&|<>()^%!,;=\"'") == std::string_view::npos;
  if (plain) return std::string(word);
  return "\"" + std::string(word) + "\"";
}

// Who may read a file is the business of its folder's access list, which the
// tool does not judge.
std::string CommandToMakePrivate(const std::string&) { return {}; }

std::string CommandToRemove(const std::string& path) { return "del " + ShellQuoted(path); }

}  // namespace rdhtool
