// The commands the tool suggests to the person at the terminal, written the
// way the platform's shell reads them back. One implementation per platform:
// suggested_commands_posix.cpp, suggested_commands_win32.cpp.
#pragma once
#include <string>
#include <string_view>

namespace rdhtool {

// word as one argument of the platform's shell: unchanged when it holds
// nothing the shell would split or expand, quoted otherwise
// ('Konto B & C.rdh').
std::string ShellQuoted(std::string_view word);

// The command that keeps path to its owner ("chmod 600 keys.ini"), when other
// users may read or change it now; empty when they may not or the platform
// does not tell.
std::string CommandToMakePrivate(const std::string& path);

// The command that removes a file which holds private keys in the clear,
// overwriting it first where the platform has a command for that.
std::string CommandToRemove(const std::string& path);

}  // namespace rdhtool
