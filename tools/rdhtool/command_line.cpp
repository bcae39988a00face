/*
 * Turns the words of the command line into a command, its arguments and a map of options, checked
 * against one fixed table. The words are read once from left to right, and the first that is no
 * option becomes the command. Whether an option suits the command, or its value makes sense, is
 * not decided here; callers find out through Has and Value.
 */
#include "command_line.h"

#include "failure.h"

namespace rdhtool {

// Built on the first call and kept until the program ends, so pointers and views into the table
// stay valid. The help texts use the same rows.
const std::vector<OptionDefinition>& KnownOptions() {
  static const std::vector<OptionDefinition> kOptions = {
      {"help", false, "", "show help for the tool or a command"},
      {"version", false, "", "show the version"},
      {"json", false, "", "answer as JSON, failures included"},
      {"library", true, "PATH", "load the component from PATH"},
      {"lang", true, "en|de", "the language of failure messages (default: from LANG)"},
      {"force", false, "", "change or replace keys without asking (needed without a terminal)"},
      {"no-backup", false, "", "keep no copy of the key file as FILE.bak before changing it"},
      {"keep-old-copy", false, "",
       "passwd: keep the file as it was, still opened by the old passphrase, as FILE.bak"},
      {"no-keys", false, "", "create: make the file without the user keys 129 and 134"},
      {"passphrase-file", true, "FILE",
       "read the passphrase from the first line of FILE (- for standard input)"},
      {"passphrase-fd", true, "N", "read the passphrase from a line on descriptor N"},
      {"passphrase-env", true, "VAR", "take the passphrase from environment variable VAR"},
      {"new-passphrase-file", true, "FILE",
       "read the new passphrase from the first line of FILE (- too)"},
      {"new-passphrase-fd", true, "N", "read the new passphrase from a line on descriptor N"},
      {"new-passphrase-env", true, "VAR", "take the new passphrase from environment variable VAR"},
      {"modulus", false, "", "info: show the full moduli"},
      {"mode", true, "ISO9796|RSA",
       "sign: the signature mode (default RSA, the medium's; ISO9796 for a bank)"},
      {"key", true, "134|142", "decrypt: the user cipher key to use (default 134)"},
      {"keep", false, "", "demo: keep the directory with the key files"},
      {"layout", true, "native|standard", "convert: the layout of the new file (default native)"},
      {"profile", true, "2|10", "convert: the header of a new standard file (default 2)"},
  };
  return kOptions;
}

// No value means the option was not given; an empty string means a flag or an explicit empty value
// such as "--lang=".
std::optional<std::string> CommandLine::Value(std::string_view name) const {
  const auto found = options.find(name);
  if (found == options.end()) return std::nullopt;
  return found->second;
}

CommandLine ParseCommandLine(const std::vector<std::string>& words) {
  CommandLine line;
  bool optionsEnded = false;
  const auto addPositional = [&](const std::string& word) {
    if (line.command.empty()) {
      line.command = word;
    } else {
      line.arguments.push_back(word);
    }
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A lone "-" is shorter than two characters and so counts as a plain word, not as an option.
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      addPositional(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    if (word == "-h") {
      line.options["help"] = "";
      continue;
    }
    if (word.rfind("--", 0) != 0) throw UsageError("unknown option '" + word + "'");
    std::string name = word.substr(2);
    std::optional<std::string> value;
    // Splits at the first '=', so a value may contain more of them: "--library=a=b" gives the
    // value "a=b".
    if (const std::size_t equals = name.find('='); equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    const OptionDefinition* definition = nullptr;
    for (const OptionDefinition& known : KnownOptions()) {
      if (known.name == name) definition = &known;
    }
    if (definition == nullptr) throw UsageError("unknown option '--" + name + "'");
    // The next word is taken whatever it looks like, even if it begins with "--". Advancing i
    // keeps it from being read again as a word of its own.
    if (definition->takesValue && !value) {
      if (i + 1 >= words.size()) throw UsageError("option '--" + name + "' needs a value");
      value = words[++i];
    }
    // "--json=" fails here too, because an empty value after '=' is still a value.
    if (!definition->takesValue && value)
      throw UsageError("option '--" + name + "' takes no value");
    // A repeated option overwrites the earlier one, so the last value wins.
    line.options[name] = value.value_or("");
  }
  return line;
}

}  // namespace rdhtool
