// The commands of rdhtool: their table (names, arguments, options, help) and
// the context each command runs in.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "component_loader.h"
#include "failure.h"
#include "key_file_layout.h"
#include "medium_client.h"

namespace rdhtool {

class CommandContext {
 public:
  explicit CommandContext(const CommandLine& line) : line_(line) {}

  const CommandLine& Line() const noexcept { return line_; }
  const std::vector<std::string>& Args() const noexcept { return line_.arguments; }
  bool Json() const noexcept { return line_.Has("json"); }

  // The component, loaded on first use from --library, RDHTOOL_LIBRARY or
  // the default places (Component).
  Component& LoadedComponent();

  // A new medium object authenticated with the key file that mediaId names.
  // The passphrase comes from --passphrase-* or the prompt (three tries at
  // a terminal); an INI key file, which has none, is opened without asking,
  // and so is a file that is missing or of no layout (the component then
  // reports why). Only regular files are opened: a folder, a FIFO or a
  // device is refused at once. A query name in the wrong case and a
  // ContactIndex outside the file's contacts get a warning.
  std::unique_ptr<MediumClient> OpenMedium(const std::string& mediaId);

  // True when the passphrase that opened the medium was typed at the
  // terminal (so it can be asked again).
  bool PassphraseTyped() const noexcept { return passphraseTyped_; }
  // The passphrase that opened the last medium (empty for an INI file).
  const SecretText& CurrentPassphrase() const noexcept { return passphrase_; }

  // Before the first change of a run: keeps a copy of the key file as
  // NAME.bak (same mode, replacing an older one) unless --no-backup. The
  // medium is closed for the copy, since the component holds the file
  // without sharing, and opened again with the same passphrase.
  void BackUpBeforeChange(std::unique_ptr<MediumClient>& medium, const std::string& mediaId);

  // Asks a yes/no question at the terminal before a change that loses
  // something; without a terminal the change needs --force. Throws
  // ToolFailure (exit code 1) when the answer is no and UsageError when
  // there is no terminal and no --force.
  void Confirm(const std::string& question);

  // Standard output, as UTF-8 text.
  void Print(std::string_view text) const;
  // A remark for the person at the terminal, on standard error.
  void Note(std::string_view text) const;
  void Warn(std::string_view text) const;

 private:
  void WarnAboutQuery(const std::string& mediaId, MediumClient& medium) const;

  const CommandLine& line_;
  std::unique_ptr<Component> component_;
  SecretText passphrase_;
  bool passphraseTyped_ = false;
  bool backedUp_ = false;
  // The layout of the last file opened: a read-only one is left to the
  // component to refuse, with nothing to ask and nothing to back up.
  KeyFileLayout layout_ = KeyFileLayout::Unreadable;
};

using CommandHandler = ExitCode (*)(CommandContext&);

struct CommandDefinition {
  std::string_view name;
  std::string_view synopsis;  // the arguments after the name
  std::string_view summary;   // one line for the overview
  std::string_view details;   // the rest of the command's --help
  std::size_t minArguments;
  std::size_t maxArguments;               // SIZE_MAX for any number
  std::vector<std::string_view> options;  // accepted besides help, library
  CommandHandler handler;
};

const std::vector<CommandDefinition>& Commands();
const CommandDefinition* FindCommand(std::string_view name);

// The handlers, by file: commands_files.cpp, commands_check.cpp, commands_info.cpp,
// commands_parameters.cpp, commands_keys.cpp, commands_crypto.cpp, demo.cpp.
ExitCode RunCreate(CommandContext& context);
ExitCode RunConvert(CommandContext& context);
ExitCode RunCheck(CommandContext& context);
ExitCode RunPasswd(CommandContext& context);
ExitCode RunInfo(CommandContext& context);
ExitCode RunIniLetter(CommandContext& context);
ExitCode RunSet(CommandContext& context);
ExitCode RunGet(CommandContext& context);
ExitCode RunGenKey(CommandContext& context);
ExitCode RunRenew(CommandContext& context);
ExitCode RunImport(CommandContext& context);
ExitCode RunActivate(CommandContext& context);
ExitCode RunDeactivate(CommandContext& context);
ExitCode RunErase(CommandContext& context);
ExitCode RunSign(CommandContext& context);
ExitCode RunVerify(CommandContext& context);
ExitCode RunEncrypt(CommandContext& context);
ExitCode RunDecrypt(CommandContext& context);
ExitCode RunDemo(CommandContext& context);

struct ExitCodeMeaning {
  int code;
  std::string_view text;
};
// The exit codes and what each means, for the help and the man page.
const std::vector<ExitCodeMeaning>& ExitCodeMeanings();

// The usage text of the tool and of one command.
std::string ToolHelp();
std::string CommandHelp(const CommandDefinition& command);
std::string_view ToolVersion() noexcept;

}  // namespace rdhtool
