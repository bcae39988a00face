/*
 * Starts the running test program again by fork and exec and returns its exit code.
 */
#include <errno.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child_process.h"

namespace platform_test {

int RunTestInChild(const std::string& filter, const std::string& name, const std::string& value) {
  const std::string filterArgument = "--gtest_filter=" + filter;
  ::setenv(name.c_str(), value.c_str(), 1);
  // The child inherits the variable set just before; the parent then removes its own.
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl("/proc/self/exe", "/proc/self/exe", filterArgument.c_str(),
            "--gtest_also_run_disabled_tests", "--gtest_brief=1", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::unsetenv(name.c_str());
  if (child < 0) return -1;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child killed by a signal has no exit code and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace platform_test
