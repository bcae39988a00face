// rdhtool: the command-line host of the ZIMSecurityRDH component.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "commands.h"
#include "failure.h"
#include "spoken_language.h"

namespace rdhtool {
namespace {

// The language of the messages: --lang, else the locale's variables.
MessageLanguage ChosenLanguage(const std::vector<std::string>& words) {
  // Works on the raw words because Run needs the language before it parses them, and Report needs
  // it even when parsing has failed.
  std::string language;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "--") break;
    // The search goes on after a match, so the last --lang wins: "--lang=de --lang en" gives
    // English. An empty value falls through to the environment.
    if (words[i].rfind("--lang=", 0) == 0) language = words[i].substr(7);
    if (words[i] == "--lang" && i + 1 < words.size()) language = words[i + 1];
  }
  if (language.empty()) {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* value = std::getenv(variable);
      // The first variable that is set and not empty decides, even if it is not German: LC_ALL=C
      // with LANG=de_DE gives English.
      if (value != nullptr && *value != '\0') {
        language = value;
        break;
      }
    }
  }
  // Only the beginning counts, so "de" and "de_DE.UTF-8" both choose German; the comparison is
  // case-sensitive.
  return language.rfind("de", 0) == 0 ? MessageLanguage::German : MessageLanguage::English;
}

// Reads the raw words too, so that a command line the parser refuses can still be answered in
// JSON.
bool WantsJson(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    if (word == "--") break;
    if (word == "--json") return true;
  }
  return false;
}

void Report(std::string_view command, const Explanation& explanation,
            const std::vector<std::string>& words) {
  std::string line = "rdhtool";
  if (!command.empty()) line += " " + std::string(command);
  line += ": " + ExplanationLine(explanation, ChosenLanguage(words)) + "\n";
  // Empties the buffer first, so that what the command printed before it failed comes ahead of the
  // message when both streams share a terminal.
  std::fflush(stdout);
  if (WantsJson(words)) {
    const std::string json = ExplanationJson(explanation);
    std::fwrite(json.data(), 1, json.size(), stdout);
    std::fflush(stdout);
  }
  // The line goes to stderr with or without --json; the JSON is an addition on stdout, not a
  // replacement.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void CheckCommandLine(const CommandDefinition& command, const CommandLine& line) {
  for (const auto& [name, value] : line.options) {
    // These three are accepted with every command, so they need no entry in a command's own option
    // list.
    if (name == "library" || name == "help" || name == "lang") continue;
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
  // Declared outside the try block so that the handlers can name the command. It stays empty when
  // parsing throws, and Report then writes plain "rdhtool: ".
  std::string commandName;
  UseLanguage(ChosenLanguage(words));
  try {
    const CommandLine line = ParseCommandLine(words);
    commandName = line.command;
    if (line.command.empty()) {
      if (line.Has("version")) {
        // A string_view need not end in a null character, so the length is passed as the
        // precision.
        std::printf("rdhtool %.*s\n", static_cast<int>(ToolVersion().size()), ToolVersion().data());
        return 0;
      }
      if (line.Has("help")) {
        std::fputs(ToolHelp().c_str(), stdout);
        return 0;
      }
      // Running without a command is a usage error, so the help goes to stderr and leaves stdout
      // empty for a calling script.
      std::fputs(ToolHelp().c_str(), stderr);
      return static_cast<int>(ExitCode::Usage);
    }
    if (line.command == "help") {
      if (line.arguments.empty()) {
        std::fputs(ToolHelp().c_str(), stdout);
        return 0;
      }
      const CommandDefinition* topic = FindCommand(line.arguments[0]);
      if (topic == nullptr || line.arguments.size() > 1) {
        throw UsageError("usage: rdhtool help [COMMAND] (commands: see rdhtool help)");
      }
      std::fputs(CommandHelp(*topic).c_str(), stdout);
      return 0;
    }
    const CommandDefinition* command = FindCommand(line.command);
    if (command == nullptr) {
      throw UsageError("unknown command '" + line.command + "' (see rdhtool --help)");
    }
    // Comes before CheckCommandLine, so that a command's help can be had without its required
    // arguments.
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
    // A component failure gets its exit code from Explain, while a ToolFailure carries its own.
    const Explanation explanation = Explain(failure);
    Report(commandName, explanation, words);
    return static_cast<int>(explanation.code);
  } catch (const ToolFailure& failure) {
    Report(commandName, Explain(failure), words);
    return static_cast<int>(failure.Code());
  } catch (const std::bad_alloc&) {
    Report(commandName, Explanation{ExitCode::Failure, "out of memory", {}}, words);
  } catch (const std::exception& e) {
    Report(commandName, Explanation{ExitCode::Failure, e.what(), {}}, words);
  }
  // Reached only from the last two handlers; the other paths have returned.
  return static_cast<int>(ExitCode::Failure);
}

}  // namespace
}  // namespace rdhtool

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  return rdhtool::Run(words);
}
