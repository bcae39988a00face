/*
 * Gives the tool its POSIX terminal and descriptor access, and the wiping of memory.
 * ReadTerminalLine keeps an EchoOff alive around ReadLine, so the echo is off for that one line.
 * It returns through the destructor or, when a signal cuts the read short, through the handler.
 * The handler finds the saved settings through a static pointer, so one EchoOff may be active at a
 * time.
 */
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "console.h"
#include "console_platform.h"

namespace rdhtool {

// explicit_bzero is not optimised away, as a plain memset before the end of a buffer's life may
// be.
void WipeMemory(void* data, std::size_t size) noexcept {
  if (data != nullptr && size > 0) explicit_bzero(data, size);
}

namespace console {
namespace {

// Restores the terminal's settings when the read ends, also when it is cut
// short by SIGINT, SIGTERM or SIGHUP (the signal is raised again afterwards).
class EchoOff {
 public:
  EchoOff() {
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    active_ = true;
    // Set before the handlers are installed, so that a signal arriving at once finds the settings
    // to restore.
    instance_ = this;
    struct sigaction action {};
    action.sa_handler = &EchoOff::OnSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kSignals.size(); ++i)
      sigaction(kSignals[i], &action, &previous_[i]);
    termios quiet = saved_;
    // ICANON keeps line editing, such as backspace, in the terminal driver. ECHONL is cleared too,
    // since it would show the line end even without ECHO.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    quiet.c_lflag |= ICANON;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  ~EchoOff() {
    if (!active_) return;
    // The terminal comes first: a signal before the old handlers are back still meets OnSignal,
    // which restores the same settings.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    for (std::size_t i = 0; i < kSignals.size(); ++i)
      sigaction(kSignals[i], &previous_[i], nullptr);
    instance_ = nullptr;
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  static constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};

  static void OnSignal(int signal) {
    if (instance_ != nullptr) tcsetattr(STDIN_FILENO, TCSAFLUSH, &instance_->saved_);
    const char newline = '\n';
    (void)!write(STDERR_FILENO, &newline, 1);
    ::signal(signal, SIG_DFL);
    // The signal is blocked while its handler runs, so this one takes its default action once the
    // handler returns.
    raise(signal);
  }

  static inline EchoOff* instance_ = nullptr;
  termios saved_{};
  std::array<struct sigaction, kSignals.size()> previous_{};
  bool active_ = false;
};

}  // namespace

bool StandardInputIsTerminal() noexcept { return isatty(STDIN_FILENO) == 1; }

namespace platform {

int OpenForReading(const std::string& path) noexcept {
  return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

void Close(int fd) noexcept { close(fd); }

bool PrepareDescriptor(int fd) noexcept { return fcntl(fd, F_GETFD) >= 0; }

int ReadByte(int fd, char& c) noexcept {
  for (;;) {
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<int>(n);
  }
}

void ReadTerminalLine(SecretBytes& line) {
  const EchoOff echoOff;
  ReadLine(STDIN_FILENO, line, "the terminal");
}

}  // namespace platform
}  // namespace console
}  // namespace rdhtool
