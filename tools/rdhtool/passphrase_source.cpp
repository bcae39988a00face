/*
 * Turns the passphrase options into a PassphraseSource and fetches the passphrase from it, or from
 * a hidden prompt when no option names a source. Both read functions take one raw line into a
 * SecretBytes, drop a byte order mark and convert the rest to UTF-16 units in the caller's
 * SecretText. The length and character checks run on the converted text. Confirming a typed
 * current passphrase is a separate call, for which ReadPassphrase returns whether there was any
 * typing.
 */
#include "passphrase_source.h"

#include <charconv>
#include <functional>
#include <cstdio>
#include <cstdlib>

#include "console.h"
#include "failure.h"
#include "spoken_language.h"
#include "text_codec.h"

namespace rdhtool {
namespace {

PassphraseSource SourceFrom(const CommandLine& line, const std::string& prefix) {
  PassphraseSource source;
  int given = 0;
  if (const auto file = line.Value(prefix + "-file")) {
    // An empty string in PassphraseSource means "not given", so an empty name must be refused
    // here; otherwise the option would be ignored and the prompt would appear.
    if (file->empty()) throw UsageError("--" + prefix + "-file needs a file name");
    source.file = *file;
    ++given;
  }
  if (const auto fd = line.Value(prefix + "-fd")) {
    int value = -1;
    const auto [end, error] = std::from_chars(fd->data(), fd->data() + fd->size(), value);
    // The whole text must be consumed: "3x" parses as 3 but stops before the x and is refused, and
    // "-1" parses but is negative.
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
  // Must come before the general file case, which would open a file named "-".
  if (source.file == "-") {
    console::ReadLineFromDescriptor(0, line);
  } else if (!source.file.empty()) {
    console::ReadLineFromFile(source.file, line);
  } else if (source.descriptor) {
    console::ReadLineFromDescriptor(*source.descriptor, line);
  } else if (!source.environmentVariable.empty()) {
    const char* value = std::getenv(source.environmentVariable.c_str());
    // Only an unset variable is an error here; one that is set but empty yields an empty line and
    // still counts as a source.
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

// A text editor (Notepad among them) may begin a file with the UTF-8 byte
// order mark; it is no part of the passphrase, whatever the source.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

void AssignLine(const SecretBytes& line, SecretText& passphrase) {
  std::string_view text = line.View();
  // substr shortens itself to the text, so a line of fewer than three bytes compares unequal
  // instead of reading past its end.
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.remove_prefix(kByteOrderMark.size());
  passphrase.AssignUtf8(text);
}

// How often a new passphrase typed at the terminal may differ from its
// repetition before the command gives up.
constexpr int kRepeatTries = 3;

// Asks for the passphrase once more until the repetition matches, three
// times in all; throws ToolFailure (exit code 1) when it never does.
void RepeatUntilEqual(std::string_view prompt, const SecretText& passphrase,
                      const std::function<void()>& askAgain) {
  for (int attempt = 1;; ++attempt) {
    SecretBytes line;
    console::ReadHiddenLine(prompt, line);
    SecretText repeated;
    AssignLine(line, repeated);
    if (repeated.Equals(passphrase)) return;
    // Tested before the note and askAgain, so the third mismatch ends the command without another
    // prompt.
    if (attempt == kRepeatTries) {
      throw ToolFailure(ExitCode::Failure,
                        "the passphrase and its repetition differed three times; nothing was "
                        "changed");
    }
    std::fputs(Said("rdhtool: note: the two differ; try again\n",
                    "rdhtool: note: die beiden weichen ab; bitte noch einmal\n")
                   .c_str(),
               stderr);
    // askAgain may rewrite the object that passphrase refers to; the next round then compares with
    // the newly typed text. Without it only the repetition is asked again.
    if (askAgain) askAgain();
  }
}

void RequireTerminal(std::string_view what, std::string_view options) {
  if (!console::StandardInputIsTerminal()) {
    throw UsageError(std::string(what) + " is needed, but standard input is not a terminal: use " +
                     std::string(options));
  }
}

void CheckLength(const SecretText& passphrase, std::string_view what) {
  // Counts UTF-16 units, so a character above U+FFFF counts as two; 256 units pass, 257 do not.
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
  AssignLine(line, passphrase);
  CheckLength(passphrase, "the passphrase");
  return typed;
}

void RepeatPassphrase(const SecretText& passphrase) {
  std::fputs(Said("The key file holds no user key yet: this passphrase will protect it.\n",
                  "Die Schl\xC3\xBCsseldatei enth\xC3\xA4lt noch keinen Schl\xC3\xBCssel des "
                  "Benutzers: diese Passphrase wird sie sch\xC3\xBCtzen.\n")
                 .c_str(),
             stderr);
  // The empty function leaves the first entry fixed, because the caller already holds it.
  RepeatUntilEqual(Said("Repeat the passphrase: ", "Passphrase wiederholen: "), passphrase, {});
}

void ReadNewPassphrase(const PassphraseSource& source, SecretText& passphrase) {
  SecretBytes line;
  if (!ReadFromSource(source, line)) {
    RequireTerminal("a new passphrase",
                    "--new-passphrase-file, --new-passphrase-fd or --new-passphrase-env");
    // Fills line and passphrase by reference, so RepeatUntilEqual sees each new entry through its
    // own reference to passphrase.
    const auto askNew = [&] {
      console::ReadHiddenLine(Said("New passphrase: ", "Neue Passphrase: "), line);
      AssignLine(line, passphrase);
    };
    askNew();
    try {
      RepeatUntilEqual(Said("Repeat the new passphrase: ", "Neue Passphrase wiederholen: "),
                       passphrase, askNew);
    } catch (...) {
      // The caller owns passphrase, so unwinding does not wipe it here; it is cleared before the
      // exception goes on.
      passphrase.Clear();
      throw;
    }
  } else {
    AssignLine(line, passphrase);
  }
  if (passphrase.View().empty()) throw UsageError("the new passphrase is empty");
  CheckLength(passphrase, "the new passphrase");
  // Checked on the units, before anything is stored: U+20AC (the euro sign) is refused, U+00FC
  // passes.
  if (FindUnitBeyondLatin1(passphrase.View()) != std::u16string_view::npos) {
    passphrase.Clear();
    throw UsageError(
        "the new passphrase holds a character outside ISO 8859-1, which a key file "
        "cannot keep");
  }
  // Seven units give the warning, eight do not; the passphrase is accepted either way.
  if (passphrase.View().size() < kShortPassphraseLength) {
    std::fputs(
        "rdhtool: warning: the new passphrase has fewer than 8 characters and is easy to guess\n",
        stderr);
  }
}

}  // namespace rdhtool
