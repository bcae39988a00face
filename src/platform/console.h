// The console (terminal) on standard input that the tools read passphrases
// and answers from, and the C runtime's descriptors they read bytes from.
// Failures come back as the errno value of the C runtime, whose text is
// std::strerror's. Nothing here throws.
#pragma once
#include <string>

namespace vmzim::platform {

// True when standard input is a console (a terminal) that a person types at.
bool StandardInputIsConsole() noexcept;

// Opens a file for reading its bytes as they are (no text-mode translation;
// not inherited by child processes on POSIX). Returns the descriptor, or -1
// with error set to the errno value.
int OpenDescriptorForReading(const std::string& path, int& error) noexcept;
void CloseDescriptor(int fd) noexcept;

// False when fd is not an open descriptor; otherwise readies it for reading
// bytes as they are (no text-mode translation) and returns true.
bool PrepareDescriptorForBytes(int fd) noexcept;

// Reads one byte: 1, or 0 at the end, or -1 with error set to the errno
// value. A read cut short by a signal is tried again.
int ReadDescriptorByte(int fd, char& c, int& error) noexcept;

// How what is typed at the console arrives: false, as bytes read from
// standard input's descriptor in the terminal's encoding (POSIX); true, as
// UTF-16 units from ReadConsoleUnit, whatever the console's code page
// (Windows).
bool ConsoleGivesUnits() noexcept;

// One UTF-16 unit typed at the console on standard input; false at the end
// of input, when it cannot be read and where ConsoleGivesUnits is false.
bool ReadConsoleUnit(char16_t& unit) noexcept;

// While one lives, what is typed at the console on standard input is not
// echoed; lines are still read and edited as usual. Destroying it restores
// the console's settings, and so does a signal that ends the process
// meanwhile: SIGINT, SIGTERM or SIGHUP on POSIX (a line end goes to standard
// error, then the signal is raised again with its default action), Ctrl-C
// or Ctrl-Break on Windows. Does nothing when standard input is no console.
// At most one at a time.
class ConsoleEchoOff {
 public:
  ConsoleEchoOff() noexcept;
  ~ConsoleEchoOff();
  ConsoleEchoOff(const ConsoleEchoOff&) = delete;
  ConsoleEchoOff& operator=(const ConsoleEchoOff&) = delete;

 private:
  bool active_ = false;
};

}  // namespace vmzim::platform
