// Where a passphrase comes from: a file, a descriptor or an environment
// variable named on the command line, or else a prompt on the terminal with
// echo off. Never from the command line itself.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "command_line.h"
#include "secret_text.h"

namespace rdhtool {

// Passphrases longer than this are refused: the native key file derives its
// key from at most 256 characters.
inline constexpr std::size_t kMaxPassphraseLength = 256;

// "-" as a file name stands for standard input.
struct PassphraseSource {
  std::string file;
  std::optional<int> descriptor;
  std::string environmentVariable;

  bool Given() const noexcept {
    return !file.empty() || descriptor.has_value() || !environmentVariable.empty();
  }
};

// The source of the current passphrase (--passphrase-*) or of the new one
// (--new-passphrase-*). Throws UsageError when more than one is given or a
// descriptor is not a number.
PassphraseSource CurrentPassphraseSource(const CommandLine& line);
PassphraseSource NewPassphraseSource(const CommandLine& line);

// The passphrase of a key file, from the source or, when none is given, by
// the prompt; true when it was typed at the terminal. Throws UsageError when
// there is neither a source nor a terminal.
bool ReadPassphrase(const PassphraseSource& source, std::string_view prompt,
                    SecretText& passphrase);

// Asks for a typed passphrase once more, for a command that binds a key file
// to it, again when the two differ; throws ToolFailure (exit code 1) when
// they differ three times. A leading UTF-8 byte order mark is dropped from
// every passphrase, whatever its source.
void RepeatPassphrase(const SecretText& passphrase);

// Passphrases shorter than this get a warning.
inline constexpr std::size_t kShortPassphraseLength = 8;

// A new passphrase, from the source or typed twice at the prompt (both asked
// again when they differ, three times in all, then ToolFailure). It must
// not be empty, have at most 256 characters and hold only ISO 8859-1
// characters (a key file keeps one byte per character); one of fewer than 8
// characters gets a warning. Throws UsageError.
void ReadNewPassphrase(const PassphraseSource& source, SecretText& passphrase);

}  // namespace rdhtool
