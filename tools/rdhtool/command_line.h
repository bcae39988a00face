// The command line: the command, its arguments and the options, which may
// stand anywhere ("--name value" or "--name=value"; "--" ends them).
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rdhtool {

struct OptionDefinition {
  std::string_view name;  // without the leading "--"
  bool takesValue;
  std::string_view valueName;  // for the help text
  std::string_view summary;
};

// Every option the tool knows.
const std::vector<OptionDefinition>& KnownOptions();

struct CommandLine {
  std::string command;  // empty when none was given
  std::vector<std::string> arguments;
  std::map<std::string, std::string, std::less<>> options;  // name -> value ("" for a flag)

  bool Has(std::string_view name) const { return options.find(name) != options.end(); }
  std::optional<std::string> Value(std::string_view name) const;
};

// Throws UsageError for an unknown option or one that lacks its value.
CommandLine ParseCommandLine(const std::vector<std::string>& words);

}  // namespace rdhtool
