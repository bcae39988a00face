/*
 * Reads input byte by byte and keeps typed text off the terminal while a ConsoleEchoOff lives.
 * What it must put back sits in globals, since a signal handler receives no object; two such
 * objects must not overlap, or the second saves the quiet settings as the original.
 */
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/console.h"

namespace vmzim::platform {
namespace {

constexpr std::array<int, 3> kEndingSignals = {SIGINT, SIGTERM, SIGHUP};

// The settings a ConsoleEchoOff restores, and the handlers it replaced.
termios gSaved{};
std::array<struct sigaction, kEndingSignals.size()> gPrevious{};
volatile sig_atomic_t gEchoIsOff = 0;

void RestoreEchoAndEnd(int signal) {
  if (gEchoIsOff != 0) tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSaved);
  const char newline = '\n';
  (void)!write(STDERR_FILENO, &newline, 1);
  ::signal(signal, SIG_DFL);
  // The signal is blocked while its handler runs, so this takes effect on return and ends the
  // process by the default action.
  raise(signal);
}

}  // namespace

bool StandardInputIsConsole() noexcept { return isatty(STDIN_FILENO) == 1; }

int OpenDescriptorForReading(const std::string& path, int& error) noexcept {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  error = fd < 0 ? errno : 0;
  return fd;
}

void CloseDescriptor(int fd) noexcept { close(fd); }

bool PrepareDescriptorForBytes(int fd) noexcept { return fcntl(fd, F_GETFD) >= 0; }

// Returns 1 for a byte, 0 at end of input, -1 with errno in error.
int ReadDescriptorByte(int fd, char& c, int& error) noexcept {
  for (;;) {
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    error = n < 0 ? errno : 0;
    return static_cast<int>(n);
  }
}

bool ConsoleGivesUnits() noexcept { return false; }

bool ReadConsoleUnit(char16_t& /*unit*/) noexcept { return false; }

ConsoleEchoOff::ConsoleEchoOff() noexcept {
  if (tcgetattr(STDIN_FILENO, &gSaved) != 0) return;
  active_ = true;
  gEchoIsOff = 1;
  // Handlers go in before echo goes off, so an ending signal in between cannot leave the terminal
  // silent.
  struct sigaction action {};
  action.sa_handler = &RestoreEchoAndEnd;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
    sigaction(kEndingSignals[i], &action, &gPrevious[i]);
  termios quiet = gSaved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
  quiet.c_lflag |= ICANON;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
}

ConsoleEchoOff::~ConsoleEchoOff() {
  if (!active_) return;
  // Echo returns first, while the handlers still cover it.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSaved);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
    sigaction(kEndingSignals[i], &gPrevious[i], nullptr);
  gEchoIsOff = 0;
}

}  // namespace vmzim::platform
