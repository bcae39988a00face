// Runs the built rdhtool as a separate process, the way a script would:
// standard input from /dev/null (so nothing can be read from a terminal),
// standard output and error captured, and optionally one more descriptor
// carrying text (for --passphrase-fd).
#pragma once
#include <map>
#include <string>
#include <vector>

namespace rdhtool_test {

struct ToolResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

struct ToolInput {
  // Text readable on descriptor extraFd of the child (a pipe), when set.
  int extraFd = -1;
  std::string extraText;
  // Variables added to the child's environment.
  std::map<std::string, std::string> environment;
};

ToolResult RunTool(const std::vector<std::string>& arguments, const ToolInput& input = {});

}  // namespace rdhtool_test
