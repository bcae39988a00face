#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "console.h"
#include "failure.h"

namespace rdhtool {

void WipeMemory(void* data, std::size_t size) noexcept {
  if (data != nullptr && size > 0) explicit_bzero(data, size);
}

namespace console {
namespace {

// Reads one line byte by byte. Returns false when the descriptor ended before
// any byte was read.
bool ReadLine(int fd, SecretBytes& line, const std::string& source) {
  line.Clear();
  bool any = false;
  for (;;) {
    char c = 0;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      throw ToolFailure(ExitCode::Failure,
                        "cannot read the passphrase from " + source + ": " + std::strerror(errno));
    }
    if (n == 0) break;
    any = true;
    if (c == '\n') break;
    if (!line.Append(c)) {
      line.Clear();
      throw UsageError("the passphrase from " + source + " is too long");
    }
  }
  if (!line.View().empty() && line.View().back() == '\r') line.RemoveLast();
  return any;
}

// Restores the terminal's settings when the read ends, also when it is cut
// short by SIGINT, SIGTERM or SIGHUP (the signal is raised again afterwards).
class EchoOff {
 public:
  EchoOff() {
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    active_ = true;
    instance_ = this;
    struct sigaction action {};
    action.sa_handler = &EchoOff::OnSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &previous_[i]);
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    quiet.c_lflag |= ICANON;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  ~EchoOff() {
    if (!active_) return;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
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
    raise(signal);
  }

  static inline EchoOff* instance_ = nullptr;
  termios saved_{};
  std::array<struct sigaction, kSignals.size()> previous_{};
  bool active_ = false;
};

}  // namespace

bool StandardInputIsTerminal() noexcept { return isatty(STDIN_FILENO) == 1; }

void ReadHiddenLine(std::string_view prompt, SecretBytes& line) {
  std::fwrite(prompt.data(), 1, prompt.size(), stderr);
  std::fflush(stderr);
  {
    const EchoOff echoOff;
    ReadLine(STDIN_FILENO, line, "the terminal");
  }
  std::fputc('\n', stderr);
}

void ReadLineFromDescriptor(int fd, SecretBytes& line) {
  const std::string source = "descriptor " + std::to_string(fd);
  if (fcntl(fd, F_GETFD) < 0) throw UsageError("descriptor " + std::to_string(fd) + " is not open");
  if (!ReadLine(fd, line, source)) throw UsageError("no passphrase could be read from " + source);
}

void ReadLineFromFile(const std::string& path, SecretBytes& line) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw UsageError("cannot open the passphrase file " + path + ": " + std::strerror(errno));
  }
  bool any = false;
  try {
    any = ReadLine(fd, line, path);
  } catch (...) {
    close(fd);
    throw;
  }
  close(fd);
  if (!any) throw UsageError("the passphrase file " + path + " is empty");
}

}  // namespace console
}  // namespace rdhtool
