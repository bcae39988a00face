// rdhtool: the command-line host of the ZIMSecurityRDH component.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "commands.h"
#include "failure.h"

namespace rdhtool {
namespace {

void PrintError(std::string_view command, const std::string& message) {
  std::string line = "rdhtool";
  if (!command.empty()) line += " " + std::string(command);
  line += ": " + message + "\n";
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void CheckCommandLine(const CommandDefinition& command, const CommandLine& line) {
  for (const auto& [name, value] : line.options) {
    if (name == "library" || name == "help") continue;
    bool accepted = false;
    for (const std::string_view option : command.options) accepted = accepted || option == name;
    if (!accepted) {
      throw UsageError("option '--" + name + "' does not apply to " + std::string(command.name));
    }
  }
  const std::size_t count = line.arguments.size();
  if (count < command.minArguments || count > command.maxArguments) {
    throw UsageError("usage: rdhtool " + std::string(command.name) + " " +
                     std::string(command.synopsis) + " (see --help)");
  }
}

int Run(const std::vector<std::string>& words) {
  std::string commandName;
  try {
    const CommandLine line = ParseCommandLine(words);
    commandName = line.command;
    if (line.command.empty()) {
      if (line.Has("version")) {
        std::printf("rdhtool %.*s\n", static_cast<int>(ToolVersion().size()), ToolVersion().data());
        return 0;
      }
      if (line.Has("help")) {
        std::fputs(ToolHelp().c_str(), stdout);
        return 0;
      }
      std::fputs(ToolHelp().c_str(), stderr);
      return static_cast<int>(ExitCode::Usage);
    }
    const CommandDefinition* command = FindCommand(line.command);
    if (command == nullptr) {
      throw UsageError("unknown command '" + line.command + "' (see rdhtool --help)");
    }
    if (line.Has("help")) {
      std::fputs(CommandHelp(*command).c_str(), stdout);
      return 0;
    }
    CheckCommandLine(*command, line);
    CommandContext context(line);
    const ExitCode code = command->handler(context);
    std::fflush(stdout);
    return static_cast<int>(code);
  } catch (const ComponentFailure& failure) {
    PrintError(commandName, FailureLine(failure));
    return static_cast<int>(ClassifyFailure(failure.Hresult(), failure.Description()));
  } catch (const ToolFailure& failure) {
    PrintError(commandName, failure.Message());
    return static_cast<int>(failure.Code());
  } catch (const std::bad_alloc&) {
    PrintError(commandName, "out of memory");
  } catch (const std::exception& e) {
    PrintError(commandName, e.what());
  }
  return static_cast<int>(ExitCode::Failure);
}

}  // namespace
}  // namespace rdhtool

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  return rdhtool::Run(words);
}
