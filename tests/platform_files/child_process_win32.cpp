/*
 * Starts the running test program again with CreateProcessA, waits without a time limit and
 * returns its exit code.
 */
#include <windows.h>

#include <vector>

#include "child_process.h"

namespace platform_test {

int RunTestInChild(const std::string& filter, const std::string& name, const std::string& value) {
  char program[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
  // A length of MAX_PATH means that the path was cut off, so it can't be started.
  if (length == 0 || length >= MAX_PATH) return -1;
  std::string command = "\"" + std::string(program) + "\" --gtest_filter=" + filter +
                        " --gtest_also_run_disabled_tests --gtest_brief=1";
  std::vector<char> commandLine(command.begin(), command.end());
  commandLine.push_back('\0');

  SetEnvironmentVariableA(name.c_str(), value.c_str());
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessA(program, commandLine.data(), nullptr, nullptr, FALSE, 0,
                                      nullptr, nullptr, &startup, &process);
  // A null value deletes the variable. The child received its copy of the environment at creation,
  // so this does not affect it.
  SetEnvironmentVariableA(name.c_str(), nullptr);
  if (!started) return -1;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(exitCode);
}

}  // namespace platform_test
