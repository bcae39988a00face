#include "passphrase_source.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "console.h"
#include "failure.h"
#include "text_codec.h"

namespace rdhtool {
namespace {

PassphraseSource SourceFrom(const CommandLine& line, const std::string& prefix) {
  PassphraseSource source;
  int given = 0;
  if (const auto file = line.Value(prefix + "-file")) {
    if (file->empty()) throw UsageError("--" + prefix + "-file needs a file name");
    source.file = *file;
    ++given;
  }
  if (const auto fd = line.Value(prefix + "-fd")) {
    int value = -1;
    const auto [end, error] = std::from_chars(fd->data(), fd->data() + fd->size(), value);
    if (error != std::errc() || end != fd->data() + fd->size() || value < 0) {
      throw UsageError("--" + prefix + "-fd needs a descriptor number, not '" + *fd + "'");
    }
    source.descriptor = value;
    ++given;
  }
  if (const auto variable = line.Value(prefix + "-env")) {
    if (variable->empty()) throw UsageError("--" + prefix + "-env needs a variable name");
    source.environmentVariable = *variable;
    ++given;
  }
  if (given > 1) throw UsageError("give only one of --" + prefix + "-file, -fd and -env");
  return source;
}

// The line from the given source; false when no source is given.
bool ReadFromSource(const PassphraseSource& source, SecretBytes& line) {
  if (source.file == "-") {
    console::ReadLineFromDescriptor(0, line);
  } else if (!source.file.empty()) {
    console::ReadLineFromFile(source.file, line);
  } else if (source.descriptor) {
    console::ReadLineFromDescriptor(*source.descriptor, line);
  } else if (!source.environmentVariable.empty()) {
    const char* value = std::getenv(source.environmentVariable.c_str());
    if (value == nullptr) {
      throw UsageError("the environment variable " + source.environmentVariable + " is not set");
    }
    line.Clear();
    for (const char* c = value; *c != '\0'; ++c) {
      if (!line.Append(*c))
        throw UsageError("the passphrase in " + source.environmentVariable + " is too long");
    }
  } else {
    return false;
  }
  return true;
}

void RequireTerminal(std::string_view what, std::string_view options) {
  if (!console::StandardInputIsTerminal()) {
    throw UsageError(std::string(what) + " is needed, but standard input is not a terminal: use " +
                     std::string(options));
  }
}

void CheckLength(const SecretText& passphrase, std::string_view what) {
  if (passphrase.View().size() > kMaxPassphraseLength) {
    throw UsageError(std::string(what) + " is longer than " + std::to_string(kMaxPassphraseLength) +
                     " characters");
  }
}

}  // namespace

PassphraseSource CurrentPassphraseSource(const CommandLine& line) {
  return SourceFrom(line, "passphrase");
}

PassphraseSource NewPassphraseSource(const CommandLine& line) {
  return SourceFrom(line, "new-passphrase");
}

bool ReadPassphrase(const PassphraseSource& source, std::string_view prompt,
                    SecretText& passphrase) {
  SecretBytes line;
  bool typed = false;
  if (!ReadFromSource(source, line)) {
    RequireTerminal("the passphrase", "--passphrase-file, --passphrase-fd or --passphrase-env");
    console::ReadHiddenLine(prompt, line);
    typed = true;
  }
  passphrase.AssignUtf8(line.View());
  CheckLength(passphrase, "the passphrase");
  return typed;
}

void RepeatPassphrase(const SecretText& passphrase) {
  SecretBytes line;
  console::ReadHiddenLine(
      "The key file holds no user key yet: this passphrase will protect it.\n"
      "Repeat the passphrase: ",
      line);
  SecretText repeated;
  repeated.AssignUtf8(line.View());
  if (!repeated.Equals(passphrase))
    throw UsageError("the two passphrases differ; nothing was changed");
}

void ReadNewPassphrase(const PassphraseSource& source, SecretText& passphrase) {
  SecretBytes line;
  if (!ReadFromSource(source, line)) {
    RequireTerminal("a new passphrase",
                    "--new-passphrase-file, --new-passphrase-fd or --new-passphrase-env");
    console::ReadHiddenLine("New passphrase: ", line);
    passphrase.AssignUtf8(line.View());
    console::ReadHiddenLine("Repeat the new passphrase: ", line);
    SecretText repeated;
    repeated.AssignUtf8(line.View());
    if (!repeated.Equals(passphrase)) {
      passphrase.Clear();
      throw UsageError("the two new passphrases differ");
    }
  } else {
    passphrase.AssignUtf8(line.View());
  }
  if (passphrase.View().empty()) throw UsageError("the new passphrase is empty");
  CheckLength(passphrase, "the new passphrase");
  if (FindUnitBeyondLatin1(passphrase.View()) != std::u16string_view::npos) {
    passphrase.Clear();
    throw UsageError(
        "the new passphrase holds a character outside ISO 8859-1, which a key file "
        "cannot keep");
  }
  if (passphrase.View().size() < kShortPassphraseLength) {
    std::fputs(
        "rdhtool: warning: the new passphrase has fewer than 8 characters and is easy to guess\n",
        stderr);
  }
}

}  // namespace rdhtool
