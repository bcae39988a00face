// Runs this test program once more as a child process, for the tests that
// need a second process.
#pragma once
#include <string>

namespace platform_test {

// Runs the one test named by filter (a DISABLED_ test) in a new process of
// this program with the environment variable name set to value; returns its
// exit code, or -1 when it could not be started.
int RunTestInChild(const std::string& filter, const std::string& name, const std::string& value);

}  // namespace platform_test
