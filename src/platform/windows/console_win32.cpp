/*
 * Reads descriptors byte by byte and the console one UTF-16 unit at a time, and hides typing
 * during a ConsoleEchoOff's lifetime. The saved mode is file-wide because a control handler gets
 * no context pointer.
 */
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "platform/console.h"

namespace vmzim::platform {
namespace {

// The console mode a ConsoleEchoOff restores.
HANDLE gInput = INVALID_HANDLE_VALUE;
DWORD gSavedMode = 0;

// Restores the echo when Ctrl-C or Ctrl-Break ends the process.
BOOL WINAPI RestoreEcho(DWORD) {
  if (gInput != INVALID_HANDLE_VALUE) SetConsoleMode(gInput, gSavedMode);
  // FALSE passes the event on, so the default handler still ends the process.
  return FALSE;
}

}  // namespace

bool StandardInputIsConsole() noexcept {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

int OpenDescriptorForReading(const std::string& path, int& error) noexcept {
  const int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);
  error = fd < 0 ? errno : 0;
  return fd;
}

void CloseDescriptor(int fd) noexcept { _close(fd); }

bool PrepareDescriptorForBytes(int fd) noexcept {
  if (_get_osfhandle(fd) == -1) return false;
  // Text mode would turn CR LF into LF and take Ctrl-Z as the end.
  _setmode(fd, _O_BINARY);
  return true;
}

int ReadDescriptorByte(int fd, char& c, int& error) noexcept {
  const int n = _read(fd, &c, 1);
  error = n < 0 ? errno : 0;
  return n;
}

bool ConsoleGivesUnits() noexcept { return true; }

bool ReadConsoleUnit(char16_t& unit) noexcept {
  WCHAR typed = 0;
  DWORD read = 0;
  if (!ReadConsoleW(GetStdHandle(STD_INPUT_HANDLE), &typed, 1, &read, nullptr) || read == 0) {
    return false;
  }
  unit = static_cast<char16_t>(typed);
  return true;
}

ConsoleEchoOff::ConsoleEchoOff() noexcept {
  gInput = GetStdHandle(STD_INPUT_HANDLE);
  // Redirected input has no console mode to save, so nothing is changed.
  if (!GetConsoleMode(gInput, &gSavedMode)) return;
  active_ = true;
  // Registered before the echo goes off, so Ctrl-C in between cannot leave the console silent; the
  // destructor undoes both in reverse.
  SetConsoleCtrlHandler(&RestoreEcho, TRUE);
  SetConsoleMode(gInput, (gSavedMode | ENABLE_LINE_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
}

ConsoleEchoOff::~ConsoleEchoOff() {
  if (!active_) return;
  SetConsoleMode(gInput, gSavedMode);
  SetConsoleCtrlHandler(&RestoreEcho, FALSE);
}

}  // namespace vmzim::platform
