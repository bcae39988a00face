// The split behind console.h: console.cpp holds the reading logic, and the
// platform files (console_posix.cpp, console_win32.cpp) hold the system calls
// it is built on.
#pragma once
#include <string>

#include "secret_text.h"

namespace rdhtool::console {

// One line from fd, byte by byte, into line (cleared first): up to "\n" or
// the end, the line end not kept, a trailing "\r" dropped. Returns false when
// the descriptor ended before any byte was read. Throws ToolFailure when it
// cannot be read and UsageError when the line is too long; source names the
// descriptor in the message. (console.cpp)
bool ReadLine(int fd, SecretBytes& line, const std::string& source);

// Adds one UTF-16 unit typed at a console to line as UTF-8. A high surrogate
// waits in pending for its pair; a lone surrogate is kept as its own code
// point. Returns false when the line is full. (console.cpp)
bool AppendTypedUnit(SecretBytes& line, char16_t unit, char16_t& pending);

namespace platform {

// A file opened for reading its bytes as they are; -1 with errno set when it
// cannot be opened.
int OpenForReading(const std::string& path) noexcept;
void Close(int fd) noexcept;

// False when fd is not an open descriptor; otherwise readies it for reading
// bytes as they are (no text-mode translation).
bool PrepareDescriptor(int fd) noexcept;

// Reads one byte: 1, or 0 at the end, or -1 with errno set. A read cut short
// by a signal is tried again.
int ReadByte(int fd, char& c) noexcept;

// One line typed at the terminal on standard input with echo switched off
// (see ReadHiddenLine), into line (cleared first). The echo state is restored
// on every path, an interrupt included.
void ReadTerminalLine(SecretBytes& line);

}  // namespace platform
}  // namespace rdhtool::console
