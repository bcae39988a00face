// The terminal and the descriptors the tool reads secrets from, over the
// console of the operating-system seam (platform/console.h).
#pragma once
#include <string>
#include <string_view>

#include "secret_text.h"

namespace rdhtool::console {

// True when standard input is a terminal the user types at.
bool StandardInputIsTerminal() noexcept;

// Writes the prompt to standard error and reads one line from the terminal
// on standard input with echo switched off; the echo state is restored on
// every path, an interrupt included. The line end is not kept. Throws
// ToolFailure when the terminal cannot be read or the line is too long.
void ReadHiddenLine(std::string_view prompt, SecretBytes& line);

// Writes the question to standard error and reads the answer, a visible
// line, from the terminal on standard input: true for an answer that means
// yes (MeansYes: "y", "yes", in German also "j", "ja"), false for anything
// else and at the end of input.
bool AskYesNo(std::string_view question);

// Reads one line from an open descriptor (up to "\n" or the end), byte by
// byte, so that a second read from the same descriptor continues with the
// next line. A trailing "\r" is dropped. Throws ToolFailure when the
// descriptor cannot be read, is empty or the line is too long.
void ReadLineFromDescriptor(int fd, SecretBytes& line);

// Reads the first line of a file the same way, without buffering it
// elsewhere. Throws ToolFailure when the file cannot be opened or read, or
// is empty (a file holding just a line end gives the empty passphrase).
void ReadLineFromFile(const std::string& path, SecretBytes& line);

}  // namespace rdhtool::console
