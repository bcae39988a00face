/*
 * Gives the tool its Windows console and descriptor access, and the wiping of memory.
 * ReadTerminalLine switches the echo off through EchoOff and collects UTF-16 units until the line
 * feed, with AppendTypedUnit turning them into UTF-8. The input handle and its saved mode are
 * globals shared by EchoOff and the control handler, so one EchoOff may be active at a time.
 */
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include "console.h"
#include "console_platform.h"
#include "failure.h"

namespace rdhtool {

void WipeMemory(void* data, std::size_t size) noexcept {
  if (data != nullptr && size > 0) SecureZeroMemory(data, size);
}

namespace console {
namespace {

// A control handler receives no context argument, so what it needs to restore lives here.
HANDLE gInput = INVALID_HANDLE_VALUE;
DWORD gSavedMode = 0;

// Restores the echo when Ctrl-C or Ctrl-Break ends the process.
BOOL WINAPI RestoreEcho(DWORD) {
  if (gInput != INVALID_HANDLE_VALUE) SetConsoleMode(gInput, gSavedMode);
  // FALSE passes the event on to the next handler; the default one ends the process.
  return FALSE;
}

class EchoOff {
 public:
  EchoOff() {
    gInput = GetStdHandle(STD_INPUT_HANDLE);
    // This fails when standard input is not a console. active_ then stays false and the destructor
    // changes nothing.
    if (!GetConsoleMode(gInput, &gSavedMode)) return;
    active_ = true;
    SetConsoleCtrlHandler(&RestoreEcho, TRUE);
    // Line input stays on, so the console still handles backspace and hands over finished lines.
    SetConsoleMode(gInput,
                   (gSavedMode | ENABLE_LINE_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  }
  ~EchoOff() {
    if (!active_) return;
    SetConsoleMode(gInput, gSavedMode);
    SetConsoleCtrlHandler(&RestoreEcho, FALSE);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  bool active_ = false;
};

}  // namespace

bool StandardInputIsTerminal() noexcept {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

namespace platform {

int OpenForReading(const std::string& path) noexcept {
  return _open(path.c_str(), _O_RDONLY | _O_BINARY);
}

void Close(int fd) noexcept { _close(fd); }

bool PrepareDescriptor(int fd) noexcept {
  if (_get_osfhandle(fd) == -1) return false;
  // Text mode would translate line ends and take Ctrl-Z as the end of the input.
  _setmode(fd, _O_BINARY);
  return true;
}

int ReadByte(int fd, char& c) noexcept { return _read(fd, &c, 1); }

// The console is read in UTF-16 units, so that what is typed arrives
// whatever the console's code page.
void ReadTerminalLine(SecretBytes& line) {
  line.Clear();
  const EchoOff echoOff;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  char16_t pending = 0;
  for (;;) {
    WCHAR unit = 0;
    DWORD read = 0;
    if (!ReadConsoleW(input, &unit, 1, &read, nullptr) || read == 0) break;
    // Enter arrives as "\r\n": the first unit is skipped and the second ends the line.
    if (unit == L'\r') continue;
    if (unit == L'\n') break;
    if (!AppendTypedUnit(line, static_cast<char16_t>(unit), pending)) {
      line.Clear();
      throw UsageError("the passphrase from the terminal is too long");
    }
  }
}

}  // namespace platform
}  // namespace console
}  // namespace rdhtool
