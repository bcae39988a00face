/*
 * Starts the tool as a child process and returns what it wrote and how it ended. RunTool prepares
 * pipes, arguments and environment before fork, and the child then only wires its descriptors and
 * calls execve. The parent sends the extra text, drains both outputs and waits last, since a child
 * blocked on a full pipe would never exit.
 */
#include "rdhtool/tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#ifndef RDHTOOL_BINARY
#error "RDHTOOL_BINARY names the tool under test"
#endif

namespace rdhtool_test {
namespace {

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// Reads both pipes until they close, so neither child write can block.
void Drain(int outFd, int errFd, ToolResult& result) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, a hang-up included, so the end of a pipe is seen as n == 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips negative descriptors, so the closed pipe no longer wakes the loop.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

ToolResult RunTool(const std::vector<std::string>& arguments, const ToolInput& input) {
  int outPipe[2], errPipe[2], extraPipe[2] = {-1, -1};
  Check(pipe(outPipe) == 0 && pipe(errPipe) == 0, "pipe");
  if (input.extraFd >= 0) Check(pipe(extraPipe) == 0, "pipe");

  std::vector<std::string> words = {RDHTOOL_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into words, which must not change after this.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The environment is made before fork: the child only calls what is safe there.
  // The messages' language comes from the locale: English unless a test asks.
  std::map<std::string, std::string> environment = {
      {"LANG", "C"}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}};
  for (const auto& [name, value] : input.environment) environment[name] = value;
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string entry = *variable;
    // Inherited entries that are set anew are dropped, so no name appears twice.
    if (!environment.contains(entry.substr(0, entry.find('=')))) variables.push_back(entry);
  }
  for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  const pid_t child = fork();
  Check(child >= 0, "fork");
  if (child == 0) {
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    if (input.extraFd >= 0) dup2(extraPipe[0], input.extraFd);
    for (const int fd :
         {outPipe[0], outPipe[1], errPipe[0], errPipe[1], extraPipe[0], extraPipe[1], devNull}) {
      // The child must not keep the extra pipe's write end, or its own reading would never reach
      // the end.
      if (fd > STDERR_FILENO && fd != input.extraFd) close(fd);
    }
    execve(argv[0], argv.data(), envp.data());
    // _exit skips the exit handlers and buffers copied from the parent.
    _exit(127);
  }
  // While the parent held these write ends, Drain would never see the pipes close.
  close(outPipe[1]);
  close(errPipe[1]);
  if (input.extraFd >= 0) {
    close(extraPipe[0]);
    // The texts are short: they fit into the pipe before the child reads.
    const ssize_t written = write(extraPipe[1], input.extraText.data(), input.extraText.size());
    Check(written == static_cast<ssize_t>(input.extraText.size()), "write");
    close(extraPipe[1]);
  }
  ToolResult result;
  Drain(outPipe[0], errPipe[0], result);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A signal is reported as shells do: signal 9 gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace rdhtool_test
