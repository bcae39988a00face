// Runs the built rdhtool on a pseudo-terminal, so that its questions and
// passphrase prompts can be answered as a person would: each exchange waits
// for a text to appear and then types a line.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace rdhtool_test {

struct TerminalExchange {
  std::string expect;  // text the tool writes before the line is typed
  std::string line;    // typed with a line end
};

struct TerminalResult {
  int exitCode = -1;
  std::string output;    // everything the terminal showed, standard output and error
  bool complete = true;  // false when an expected text never came
};

TerminalResult RunToolOnTerminal(const std::vector<std::string>& arguments,
                                 const std::vector<TerminalExchange>& script);

}  // namespace rdhtool_test
