/*
 * Holds what the tool's commands share: opening a key file, asking before a change, backing the
 * file up, and the tables and texts of the help. OpenMedium has to come first, because it records
 * the layout and the passphrase that Confirm and BackUpBeforeChange rely on. The backup closes the
 * medium and opens it again with the stored passphrase. Answers go to standard output, notes and
 * warnings to standard error. The help is put together from the command, option and exit code
 * tables, so their wording appears to the user as written.
 */
#include "commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "console.h"
#include "facts/media_identifier.h"
#include "platform/file.h"
#include "passphrase_source.h"
#include "spoken_language.h"
#include "text_codec.h"

#ifndef RDHTOOL_VERSION
// Used when the build defines no version. A definition from the build must be a string literal
// too, as ToolVersion returns a view of it.
#define RDHTOOL_VERSION "1.0.0"
#endif

namespace rdhtool {

// Loads the component on first use and keeps it for later calls, so a command that never gets here
// needs no library at all.
Component& CommandContext::LoadedComponent() {
  if (!component_) {
    // The option wins over the environment variable. An empty value, as in "--library=", counts as
    // not given, and with neither set the empty path goes to Component, which then uses its
    // default source.
    std::string path = line_.Value("library").value_or("");
    if (path.empty()) {
      if (const char* fromEnvironment = std::getenv("RDHTOOL_LIBRARY")) path = fromEnvironment;
    }
    component_ = std::make_unique<Component>(path);
  }
  return *component_;
}

// Opens and authenticates the file that mediaId names. The checks of the file and its layout use
// the bare path, while Authenticate gets the whole identifier with its query. Failures leave as
// exceptions, so a returned medium is authenticated.
std::unique_ptr<MediumClient> CommandContext::OpenMedium(const std::string& mediaId) {
  const std::string path = MediaIdPath(mediaId);
  RequireKeyFilePath(path);
  auto medium = std::make_unique<MediumClient>(LoadedComponent());
  // Only the layouts with a passphrase need one; for a file that is missing
  // or of no layout the component fails before it would read it.
  const KeyFileLayout layout = DetectLayout(path);
  // Kept for Confirm and BackUpBeforeChange, which treat read-only layouts differently.
  layout_ = layout;
  if (!LayoutTakesPassphrase(layout)) {
    // Clearing matters because the stored passphrase is what BackUpBeforeChange later uses to open
    // the file again.
    passphrase_.Clear();
    passphraseTyped_ = false;
    medium->Authenticate(mediaId, passphrase_);
  } else {
    constexpr int kTries = 3;
    // The loop has no end condition of its own: it leaves by the break after a success or by the
    // throw. With two wrong entries and a right one, attempts 1 and 2 print the note and attempt 3
    // breaks out.
    for (int attempt = 1;; ++attempt) {
      // ReadPassphrase reports whether the passphrase was typed. The answer decides below whether
      // asking again makes sense.
      passphraseTyped_ = ReadPassphrase(
          CurrentPassphraseSource(line_),
          Said("Passphrase for ", "Passphrase f\xC3\xBCr ") + path + ": ", passphrase_);
      try {
        medium->Authenticate(mediaId, passphrase_);
        break;
      } catch (const ComponentFailure& failure) {
        // Description and code are both needed for the classification; other failures, such as a
        // damaged file, must not lead to another question.
        const bool wrong =
            ClassifyFailure(failure.Hresult(), failure.Description()) == ExitCode::WrongPassphrase;
        // A passphrase from a file, descriptor or variable gets one attempt, since nobody is there
        // to correct it. The bare throw passes on the component's failure unchanged, also after
        // the third wrong entry.
        if (!wrong || !passphraseTyped_ || attempt == kTries) throw;
        Note(Said("the passphrase is wrong; try again",
                  "die Passphrase ist falsch; bitte noch einmal"));
      }
    }
  }
  // Has to follow the authentication, because the check reads parameters from the open medium.
  WarnAboutQuery(mediaId, *medium);
  return medium;
}

// Points out parts of the query that have no effect or not the expected one. It warns and never
// fails, since the file is already open and usable. The first part looks for names in the wrong
// case, the second for a contact number that was not taken.
void CommandContext::WarnAboutQuery(const std::string& mediaId, MediumClient& medium) const {
  const std::size_t question = mediaId.find('?');
  if (question == std::string::npos) return;
  std::size_t start = question + 1;
  // Using <= lets an empty last pair through: for "a.rdh?" start equals the size, substr gives an
  // empty text, and the next step ends the loop.
  while (start <= mediaId.size()) {
    std::size_t end = mediaId.find('&', start);
    if (end == std::string::npos) end = mediaId.size();
    const std::string pair = mediaId.substr(start, end - start);
    // For a pair without '=', find returns npos and substr takes the whole pair as the name.
    const std::string name = pair.substr(0, pair.find('='));
    for (const std::string_view known :
         {vmzim::facts::kUserNameQuery, vmzim::facts::kContactIndexQuery}) {
      // Warns when the name differs from the known one in nothing but ASCII case, for example
      // "contactindex". A completely different name passes without a word.
      if (name != known && EqualIgnoringAsciiCase(BytesToUnits(name), BytesToUnits(known))) {
        Warn("the query name '" + name + "' is not read: names are case-sensitive (" +
             std::string(known) + ")");
      }
    }
    start = end + 1;
  }
  // The ContactIndex that the component reads, by the component's grammar.
  const std::optional<std::string_view> contactIndex =
      vmzim::facts::QueryValue(mediaId, vmzim::facts::kContactIndexQuery);
  // Without a ContactIndex there is nothing to compare, and the medium is not asked for its
  // parameters.
  if (!contactIndex) return;
  // Used in the warning text alone; the decision below does not depend on it.
  const long capacity =
      std::strtol(Utf16ToUtf8(medium.GetParameter(u"ContactCapacity")).c_str(), nullptr, 10);
  // The component counts contacts from 0 and the identifier from 1, hence the added 1.
  const long current =
      std::strtol(Utf16ToUtf8(medium.GetParameter(u"ContactIndex")).c_str(), nullptr, 10) + 1;
  const long asked = vmzim::facts::QueryNumber(*contactIndex);
  // Comparing with the contact really in use avoids repeating the component's range rule. If 5 was
  // asked and the component reports index 0, current is 1 and the warning names contact 1.
  if (asked != current) {
    Warn("ContactIndex=" + std::string(*contactIndex) + " is outside the file's " +
         std::to_string(capacity) + (capacity == 1 ? " contact" : " contacts") +
         " (counting from 1); contact " + std::to_string(current) + " is used");
  }
}

// Copies the key file once per context, before its first change. The medium is taken by reference
// because it is replaced: pointers to the old client are invalid afterwards, and if the copy fails
// the caller is left with an empty pointer.
void CommandContext::BackUpBeforeChange(std::unique_ptr<MediumClient>& medium,
                                        const std::string& mediaId) {
  // The first test makes repeated calls cheap and keeps a later change from overwriting the copy
  // with a file that is already changed.
  if (backedUp_ || line_.Has("no-backup") || IsReadOnlyLayout(layout_)) return;
  const std::string path = MediaIdPath(mediaId);
  medium.reset();  // the component holds the file without sharing
  const std::string backup = path + ".bak";
  using CopySide = vmzim::platform::FileSystem::CopySide;
  // Starts as Target, so a failure that names no side is reported as a backup that could not be
  // written.
  CopySide failedAt = CopySide::Target;
  const vmzim::platform::Win32Code code =
      vmzim::platform::SystemFiles().CopyReplacing(path, backup, failedAt);
  // A source that cannot be read gets the exit code for an unavailable key file; trouble with the
  // copy is a general failure.
  if (code != 0 && failedAt == CopySide::Source) {
    throw ToolFailure(ExitCode::FileUnavailable, "cannot read " + path + ": " + FileErrorText(code));
  }
  if (code != 0) {
    throw ToolFailure(ExitCode::Failure,
                      "cannot write the backup " + backup + ": " + FileErrorText(code));
  }
  // Set before the file is opened again: the copy exists from here on, even if that step throws.
  backedUp_ = true;
  // A new client is needed after the reset. It takes the passphrase that OpenMedium stored, so the
  // user is not asked a second time.
  medium = std::make_unique<MediumClient>(LoadedComponent());
  medium->Authenticate(mediaId, passphrase_);
}

// Returns when the change may go on and throws otherwise, so callers need no result to test. It
// must run before anything is written, or the message about nothing being changed would be untrue.
void CommandContext::Confirm(const std::string& question) {
  // A read-only layout gets no question; with --force the terminal is not looked at either.
  if (line_.Has("force") || IsReadOnlyLayout(layout_)) return;
  if (!console::StandardInputIsTerminal()) {
    // Without a terminal no answer can come, so this is a usage error that names the option to
    // give instead of a wait for input.
    throw UsageError(question + " Standard input is not a terminal to ask: give --force to do it");
  }
  // The hint about the possible answers is added here, so the question passed in should not
  // contain one.
  if (!console::AskYesNo(question + std::string(YesNoHint())))
    throw ToolFailure(ExitCode::Failure, "nothing was changed");
}

// Writes by length, so the text may contain zero bytes. No line end is added; the caller supplies
// it.
void CommandContext::Print(std::string_view text) const {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void CommandContext::Note(std::string_view text) const {
  // A string_view need not end with a zero, so the length goes along as the precision, which
  // printf expects as an int.
  std::fprintf(stderr, "rdhtool: note: %.*s\n", static_cast<int>(text.size()), text.data());
}

void CommandContext::Warn(std::string_view text) const {
  std::fprintf(stderr, "rdhtool: warning: %.*s\n", static_cast<int>(text.size()), text.data());
}

namespace {

// Upper limit for commands whose list of arguments is open, such as set and get.
constexpr std::size_t kAny = SIZE_MAX;

// Options of the commands that open an existing key file.
#define RDHTOOL_PASSPHRASE_OPTIONS "passphrase-file", "passphrase-fd", "passphrase-env"
// These macros expand to bare lists of names, so that they can be mixed with single names inside
// the braces of a row. They are undefined again after the table.
#define RDHTOOL_NEW_PASSPHRASE_OPTIONS \
  "new-passphrase-file", "new-passphrase-fd", "new-passphrase-env"
// Options of the commands that change a key file.
#define RDHTOOL_CHANGE_OPTIONS "force", "no-backup"

// A row gives name, synopsis, summary, details, the least and the greatest number of arguments,
// the options and the function to run. Help adds a period to the summary, so it is written without
// one, while details must bring their own line ends. The options lang and library stand in no row,
// and the row for help has no function, so a caller must test for null before calling it.
const std::vector<CommandDefinition> kCommands = {
    {"create",
     "FILE",
     "create a new native key file with new user keys and a passphrase",
     "FILE must not exist, its folder must, and its extension must begin with .rd\n"
     "(for example .rdh). The new passphrase is asked twice, or read once with\n"
     "--new-passphrase-*. The user signature and cipher keys 129 and 134 are made at\n"
     "once and stay inactive until activated (print the INI letter first). The file\n"
     "is made under a temporary name in the same folder and gets its name only when\n"
     "it is finished. --no-keys makes it without keys: until it holds a user key,\n"
     "any passphrase opens it.\n",
     1,
     1,
     {RDHTOOL_NEW_PASSPHRASE_OPTIONS, "no-keys"},
     &RunCreate},
    {"info",
     "SMID",
     "show the contact data, the contacts and the six keys",
     "SMID is a security media identifier: the key file's path, optionally with\n"
     "?ContactIndex=N and &UserName=NAME. --modulus shows the full moduli.\n",
     1,
     1,
     {RDHTOOL_PASSPHRASE_OPTIONS, "json", "modulus"},
     &RunInfo},
    {"iniletter",
     "SMID",
     "print the INI letter for the user's public keys",
     "Shows, for the user signature and cipher keys (and the new keys 142 and 143\n"
     "when present), the key number and version, the public exponent and modulus,\n"
     "and the RIPEMD-160 hash value over exponent and modulus, each filled to 128\n"
     "bytes. Sign the letter and send it to the bank.\n",
     1,
     1,
     {RDHTOOL_PASSPHRASE_OPTIONS, "json"},
     &RunIniLetter},
    {"set",
     "SMID NAME=VALUE...",
     "change contact data",
     "NAME is one of Status, CountryCode, BankCode, UserID, CustomerID, BankUserID,\n"
     "CommunicationsService, CommunicationsAddress, CommunicationsAddressSuffix.\n"
     "Each value is written to the key file at once.\n",
     2,
     kAny,
     {RDHTOOL_PASSPHRASE_OPTIONS, "no-backup"},
     &RunSet},
    {"get",
     "SMID NAME...",
     "show parameters",
     "Shows each named parameter; with one name the bare value, with several\n"
     "NAME=VALUE lines. Names are case-sensitive (see info for all of them).\n",
     2,
     kAny,
     {RDHTOOL_PASSPHRASE_OPTIONS, "json"},
     &RunGet},
    {"genkey",
     "SMID KEYID",
     "generate a user key pair (129, 134, 142, 143)",
     "129 and 134 are first keys (number 1, version 1); 142 and 143 are new keys\n"
     "for a key change: they continue the number of the key they will replace,\n"
     "one version higher. The new key is inactive until activated. Replacing a key\n"
     "that is not empty asks first (--force without a terminal); to change a key\n"
     "with the bank use renew. On a file without user keys a typed passphrase is\n"
     "asked twice, since it is the one that will protect the file.\n",
     2,
     2,
     {RDHTOOL_PASSPHRASE_OPTIONS, RDHTOOL_CHANGE_OPTIONS},
     &RunGenKey},
    {"renew",
     "SMID KEYID",
     "start a key change: a new key for 129 or 134",
     "Makes the new key as the pending key (143 for 129, 142 for 134) with the\n"
     "current key's number and the next version. The current key stays in use;\n"
     "'activate SMID 143' (or 142) finishes the change once the bank has the new key.\n",
     2,
     2,
     {RDHTOOL_PASSPHRASE_OPTIONS, RDHTOOL_CHANGE_OPTIONS},
     &RunRenew},
    {"import",
     "SMID KEYID NUMBER VERSION MODULUS",
     "import a bank public key (145, 150)",
     "MODULUS is hex (spaces and colons are ignored): an odd number of 512 to 768\n"
     "bits. The key is stored as inactive; it is used for verifying and encrypting\n"
     "all the same. Replacing a bank key asks first (--force without a terminal).\n",
     5,
     5,
     {RDHTOOL_PASSPHRASE_OPTIONS, RDHTOOL_CHANGE_OPTIONS},
     &RunImport},
    {"activate",
     "SMID KEYID",
     "activate a key; 142/143 replace 134/129",
     "Activating the new key 142 (143) makes it the user cipher (signature) key\n"
     "134 (129) and empties its own slot; the key it replaces is lost, so that asks\n"
     "first (--force without a terminal).\n",
     2,
     2,
     {RDHTOOL_PASSPHRASE_OPTIONS, RDHTOOL_CHANGE_OPTIONS},
     &RunActivate},
    {"deactivate",
     "SMID KEYID",
     "make an active key inactive",
     "Asks first (--force without a terminal).\n",
     2,
     2,
     {RDHTOOL_PASSPHRASE_OPTIONS, RDHTOOL_CHANGE_OPTIONS},
     &RunDeactivate},
    {"erase",
     "SMID KEYID",
     "erase a key",
     "The key's slot becomes empty; the key material is lost. Asks first (--force\n"
     "without a terminal).\n",
     2,
     2,
     {RDHTOOL_PASSPHRASE_OPTIONS, RDHTOOL_CHANGE_OPTIONS},
     &RunErase},
    {"passwd",
     "SMID",
     "change the passphrase of a native key file",
     "Asks the current passphrase, then the new one twice (or reads them with\n"
     "--passphrase-* and --new-passphrase-*; the same descriptor may give both,\n"
     "one line each). Asks first (--force without a terminal). The change is made\n"
     "whole or not at all, so no backup is kept: a FILE.bak that an earlier change\n"
     "kept gets the new passphrase too, and --keep-old-copy keeps the file as it was,\n"
     "still opened by the old passphrase, as FILE.bak. Other copies of the file\n"
     "still open with the old passphrase.\n",
     1,
     1,
     {RDHTOOL_PASSPHRASE_OPTIONS, RDHTOOL_NEW_PASSPHRASE_OPTIONS, RDHTOOL_CHANGE_OPTIONS,
      "keep-old-copy"},
     &RunPasswd},
    {"sign",
     "SMID DIGEST",
     "sign a 20-byte digest with the user signature key 129",
     "DIGEST is 40 hex digits; prints the 96-byte signature in hex.\n"
     "--mode ISO9796 or RSA chooses the signature mode. RSA, the raw value, is the\n"
     "medium's own default and so the tool's; banks expect ISO9796 (ISO/IEC 9796-1).\n",
     2,
     2,
     {RDHTOOL_PASSPHRASE_OPTIONS, "json", "mode"},
     &RunSign},
    {"verify",
     "SMID DIGEST SIGNATURE",
     "verify a signature with the bank signature key 145",
     "Exit code 0 when the signature matches the digest, 7 when it does not.\n",
     3,
     3,
     {RDHTOOL_PASSPHRASE_OPTIONS, "json"},
     &RunVerify},
    {"encrypt",
     "SMID SESSIONKEY",
     "encrypt a 16-byte session key for the bank (key 150)",
     "SESSIONKEY is 32 hex digits; prints the 96-byte cryptogram in hex.\n",
     2,
     2,
     {RDHTOOL_PASSPHRASE_OPTIONS, "json"},
     &RunEncrypt},
    {"decrypt",
     "SMID CRYPTOGRAM",
     "decrypt a session key with the user cipher key",
     "CRYPTOGRAM is 192 hex digits. --key 142 uses the new cipher key before it is\n"
     "activated (default 134).\n",
     2,
     2,
     {RDHTOOL_PASSPHRASE_OPTIONS, "json", "key"},
     &RunDecrypt},
    {"convert",
     "SOURCE-SMID TARGET-FILE",
     "copy a key file of any layout into a new native or standard file",
     "The contact chosen by ?ContactIndex=N in SOURCE-SMID is copied with its six\n"
     "keys. The new file keeps the source's passphrase; an INI source has none, so\n"
     "a new passphrase is asked (or --new-passphrase-* sets one for any source).\n"
     "The copy gets its name only when it is finished and never replaces a file.\n"
     "--layout standard writes the RDH key file that other home-banking programs\n"
     "read (every contact, the keys 129, 134, 145 and 150), with an RDH-2 header, or\n"
     "an RDH-10 one with --profile 10.\n",
     2,
     2,
     {RDHTOOL_PASSPHRASE_OPTIONS, RDHTOOL_NEW_PASSPHRASE_OPTIONS, "layout", "profile"},
     &RunConvert},
    {"check",
     "SMID",
     "try every user key and show the bank keys' hash values",
     "Each user key that is not empty is tried through the component: 129 and 143\n"
     "sign and the signature is verified with the key's own modulus, 134 and 142\n"
     "decrypt what their modulus encrypted (on a temporary copy beside the file,\n"
     "removed afterwards; the file is not changed). For the bank keys 145 and 150\n"
     "it shows the hash value of the INI letter: compare it with the bank's letter.\n"
     "Exit code 5 when a key is damaged.\n",
     1,
     1,
     {RDHTOOL_PASSPHRASE_OPTIONS, "json"},
     &RunCheck},
    {"demo",
     "[DIR]",
     "run a complete session with a user and a bank key file",
     "Runs in DIR (new or empty) or in a temporary directory that is removed\n"
     "afterwards unless --keep is given. Needs no input and no network. Files that\n"
     "are kept are protected by the passphrase of --passphrase-file (or -fd, -env)\n"
     "when one is given; otherwise the demo tells its own passphrases at the end.\n",
     0,
     1,
     {"keep", RDHTOOL_PASSPHRASE_OPTIONS},
     &RunDemo},
    {"help", "[COMMAND]", "show the help of the tool or of a command", "", 0, 1, {}, nullptr},
};

#undef RDHTOOL_PASSPHRASE_OPTIONS
#undef RDHTOOL_NEW_PASSPHRASE_OPTIONS
#undef RDHTOOL_CHANGE_OPTIONS

// Finds the table row for a name without the leading "--", or null. The pointer leads into the
// static table and stays valid.
const OptionDefinition* FindOption(std::string_view name) {
  for (const OptionDefinition& option : KnownOptions()) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Builds one line of help. A name that KnownOptions does not have gives an empty text, so a
// misspelt name in a command's row just leaves no line.
std::string OptionLine(std::string_view name) {
  const OptionDefinition* option = FindOption(name);
  if (option == nullptr) return {};
  std::string left = "--" + std::string(option->name);
  if (option->takesValue) left += " " + std::string(option->valueName);
  // Pads the left column to 28 characters and leaves at least two spaces before the summary.
  // "--new-passphrase-file FILE" has 26, so 26 + 2 fills the column exactly; a longer entry would
  // push its own summary to the right.
  left.resize(std::max<std::size_t>(left.size() + 2, 28), ' ');
  return "  " + left + std::string(option->summary) + "\n";
}

}  // namespace

// The table is set up during program start, so it should not be asked for by the initialiser of
// another global.
const std::vector<CommandDefinition>& Commands() { return kCommands; }

// The match is exact and case-sensitive; null means there is no such command.
const CommandDefinition* FindCommand(std::string_view name) {
  for (const CommandDefinition& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

std::string_view ToolVersion() noexcept { return RDHTOOL_VERSION; }

// Numbers and texts for the help. They are written out here as literals, so a change to ExitCode
// has to be repeated in this list.
const std::vector<ExitCodeMeaning>& ExitCodeMeanings() {
  static const std::vector<ExitCodeMeaning> kMeanings = {
      {0, "success"},
      {1, "any other failure, and a question answered no"},
      {2, "usage: bad command line or argument, or a change that needs --force"},
      {3, "the key file was not found, is no regular file or is held by another program"},
      {4, "wrong passphrase"},
      {5, "the key file is damaged or of no supported layout"},
      {6,
       "not supported by the key file's layout (read-only PSID or binary file, INI file without "
       "passphrase and new keys)"},
      {7, "verify: the signature does not match"},
  };
  return kMeanings;
}

// Composes the whole text anew on each call from fixed parts and the tables. The option groups are
// named by hand below, so a new general option must be added to one of these lists to appear.
std::string ToolHelp() {
  std::string text =
      "rdhtool - create, inspect, convert and maintain HBCI RDH key files\n"
      "\n"
      "Usage: rdhtool COMMAND [ARGUMENTS] [OPTIONS]\n"
      "       rdhtool COMMAND --help\n"
      "       rdhtool --help | --version\n"
      "\n"
      "Commands:\n";
  for (const CommandDefinition& command : kCommands) {
    std::string left = std::string(command.name);
    // resize cuts as well as pads: "deactivate" has 10 characters and keeps two spaces, but a name
    // longer than 12 would lose its end.
    left.resize(12, ' ');
    text += "  " + left + std::string(command.summary) + "\n";
  }
  text +=
      "\n"
      "SMID is a security media identifier: the key file's path, optionally followed\n"
      "by ?ContactIndex=N (a contact of a multi-contact file) and &UserName=NAME.\n"
      "\n"
      "Passphrases are never taken from the command line. They are asked without\n"
      "echo on the terminal, or read from a file, a descriptor or a variable:\n";
  for (const std::string_view name :
       {"passphrase-file", "passphrase-fd", "passphrase-env", "new-passphrase-file",
        "new-passphrase-fd", "new-passphrase-env"}) {
    text += OptionLine(name);
  }
  text += "\nOptions of the commands that change a key file:\n";
  for (const std::string_view name : {"force", "no-backup"}) text += OptionLine(name);
  text +=
      "\nBefore its first change a command keeps a copy of the key file as FILE.bak\n"
      "(with the same mode, replacing the copy of an earlier run); passwd keeps none.\n";
  text += "\nOther options:\n";
  for (const std::string_view name : {"json", "lang", "library", "help", "version"})
    text += OptionLine(name);
  text += "\nExit codes:\n";
  for (const ExitCodeMeaning& meaning : ExitCodeMeanings()) {
    text += "  " + std::to_string(meaning.code) + "  " + std::string(meaning.text) + "\n";
  }
  // The default source is asked from Component, so the sentence follows whatever that reports.
  text +=
      "\n"
      "The component is loaded from --library PATH, from RDHTOOL_LIBRARY, or " +
      std::string(Component::DefaultSource()) +
      ".\nSee 'rdhtool COMMAND --help' for each command.\n";
  return text;
}

// Parts that are empty in the row are left out with their headings: help itself shows "Usage:
// rdhtool help [COMMAND]" with no option list and no details.
std::string CommandHelp(const CommandDefinition& command) {
  std::string text = "Usage: rdhtool " + std::string(command.name);
  if (!command.synopsis.empty()) text += " " + std::string(command.synopsis);
  if (!command.options.empty()) text += " [OPTIONS]";
  std::string summary(command.summary);
  // Summaries begin in lower case for the command list and get a capital here. In ASCII the two
  // cases lie 32 apart, so 's' (115) becomes 'S' (83); other first characters stay as they are.
  if (!summary.empty() && summary[0] >= 'a' && summary[0] <= 'z')
    summary[0] = static_cast<char>(summary[0] - 32);
  text += "\n\n" + summary + ".\n";
  if (!command.details.empty()) text += "\n" + std::string(command.details);
  if (!command.options.empty()) {
    text += "\nOptions:\n";
    // Lists the options in the order of the row, not in that of KnownOptions.
    for (const std::string_view name : command.options) text += OptionLine(name);
  }
  text += "\nSee 'rdhtool --help' for the exit codes.\n";
  return text;
}

}  // namespace rdhtool
