#include "rdhtool/terminal_process.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#ifndef RDHTOOL_BINARY
#error "RDHTOOL_BINARY names the tool under test"
#endif

namespace rdhtool_test {
namespace {

// A guard against a tool that waits for ever, not a measurement: a test
// that reaches it fails.
constexpr int kHangGuardMilliseconds = 60000;

// Reads what the terminal shows; false at its end (the tool closed it) or
// when nothing came for the guard's time.
bool ReadSome(int master, std::string& output) {
  pollfd fd = {master, POLLIN, 0};
  const int ready = poll(&fd, 1, kHangGuardMilliseconds);
  if (ready <= 0) return false;
  char buffer[4096];
  const ssize_t n = read(master, buffer, sizeof buffer);
  if (n <= 0) return false;  // EIO once the tool has closed the terminal
  output.append(buffer, static_cast<std::size_t>(n));
  return true;
}

// A prompt for a secret is written before the echo goes off; a line typed
// before that would be echoed or dropped, so typing waits for it when the
// tool asks without echo. Questions keep the echo on.
void WaitForEchoOff(int master) {
  for (int i = 0; i < kHangGuardMilliseconds; ++i) {
    termios settings{};
    if (tcgetattr(master, &settings) != 0 || (settings.c_lflag & ECHO) == 0) return;
    usleep(1000);
  }
}

// Questions end in "?" or "[y/N]" ("[j/N]" in German); every other text
// about a passphrase is a prompt for one.
bool IsSecretPrompt(const std::string& expect) {
  return expect.find("assphrase") != std::string::npos && expect.find('?') == std::string::npos &&
         expect.find("[y/N]") == std::string::npos && expect.find("[j/N]") == std::string::npos;
}

}  // namespace

TerminalResult RunToolOnTerminal(const std::vector<std::string>& arguments,
                                 const std::vector<TerminalExchange>& script) {
  std::vector<std::string> words = {RDHTOOL_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child < 0) throw std::runtime_error("forkpty");
  if (child == 0) {
    setenv("LANG", "C", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    execv(argv[0], argv.data());
    _exit(127);
  }
  TerminalResult result;
  std::size_t searched = 0;
  for (const TerminalExchange& exchange : script) {
    std::size_t at = std::string::npos;
    while ((at = result.output.find(exchange.expect, searched)) == std::string::npos) {
      if (!ReadSome(master, result.output)) break;
    }
    if (at == std::string::npos) {
      result.complete = false;
      break;
    }
    searched = at + exchange.expect.size();
    if (IsSecretPrompt(exchange.expect)) WaitForEchoOff(master);
    const std::string typed = exchange.line + "\n";
    if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
      result.complete = false;
      break;
    }
  }
  while (ReadSome(master, result.output)) {
  }
  if (!result.complete) kill(child, SIGKILL);
  close(master);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace rdhtool_test
