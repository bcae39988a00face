#include "commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "passphrase_source.h"

#ifndef RDHTOOL_VERSION
#define RDHTOOL_VERSION "1.0.0"
#endif

namespace rdhtool {

Component& CommandContext::LoadedComponent() {
  if (!component_) {
    std::string path = line_.Value("library").value_or("");
    if (path.empty()) {
      if (const char* fromEnvironment = std::getenv("RDHTOOL_LIBRARY")) path = fromEnvironment;
    }
    component_ = std::make_unique<Component>(path);
  }
  return *component_;
}

std::unique_ptr<MediumClient> CommandContext::OpenMedium(const std::string& mediaId) {
  auto medium = std::make_unique<MediumClient>(LoadedComponent());
  SecretText passphrase;
  const std::string path = MediaIdPath(mediaId);
  // Only the layouts with a passphrase need one; for a file that is missing
  // or of no layout the component fails before it would read it.
  const KeyFileLayout layout = DetectLayout(path);
  if (layout == KeyFileLayout::Native || IsReadOnlyLayout(layout)) {
    ReadPassphrase(CurrentPassphraseSource(line_), "Passphrase for " + path + ": ", passphrase);
  }
  medium->Authenticate(mediaId, passphrase);
  return medium;
}

void CommandContext::Print(std::string_view text) const {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void CommandContext::Note(std::string_view text) const {
  std::fprintf(stderr, "rdhtool: note: %.*s\n", static_cast<int>(text.size()), text.data());
}

namespace {

constexpr std::size_t kAny = SIZE_MAX;

// Options of the commands that open an existing key file.
#define RDHTOOL_PASSPHRASE_OPTIONS "passphrase-file", "passphrase-fd", "passphrase-env"
#define RDHTOOL_NEW_PASSPHRASE_OPTIONS "new-passphrase-file", "new-passphrase-fd", "new-passphrase-env"

const std::vector<CommandDefinition> kCommands = {
    {"create", "FILE", "create a new, empty native key file with a passphrase",
     "FILE must not exist and its extension must begin with .rd (for example .rdh).\n"
     "The new passphrase is asked twice, or read once with --new-passphrase-*.\n"
     "A file without a user cipher key (134) opens with any passphrase: generate\n"
     "the keys next (genkey).\n",
     1, 1, {RDHTOOL_NEW_PASSPHRASE_OPTIONS}, &RunCreate},
    {"info", "SMID", "show the contact data, the contacts and the six keys",
     "SMID is a security media identifier: the key file's path, optionally with\n"
     "?ContactIndex=N and &UserName=NAME. --modulus shows the full moduli.\n",
     1, 1, {RDHTOOL_PASSPHRASE_OPTIONS, "json", "modulus"}, &RunInfo},
    {"iniletter", "SMID", "print the INI letter for the user's public keys",
     "Shows, for the user signature and cipher keys (and the new keys 142 and 143\n"
     "when present), the key number and version, the public exponent and modulus,\n"
     "and the RIPEMD-160 hash value over exponent and modulus, each filled to 128\n"
     "bytes. Sign the letter and send it to the bank.\n",
     1, 1, {RDHTOOL_PASSPHRASE_OPTIONS, "json"}, &RunIniLetter},
    {"set", "SMID NAME=VALUE...", "change contact data",
     "NAME is one of Status, CountryCode, BankCode, UserID, CustomerID, BankUserID,\n"
     "CommunicationsService, CommunicationsAddress, CommunicationsAddressSuffix.\n"
     "Each value is written to the key file at once.\n",
     2, kAny, {RDHTOOL_PASSPHRASE_OPTIONS}, &RunSet},
    {"get", "SMID NAME...", "show parameters",
     "Shows each named parameter; with one name the bare value, with several\n"
     "NAME=VALUE lines. Names are case-sensitive (see info for all of them).\n",
     2, kAny, {RDHTOOL_PASSPHRASE_OPTIONS, "json"}, &RunGet},
    {"genkey", "SMID KEYID", "generate a user key pair (129, 134, 142, 143)",
     "129 and 134 are first keys (number 1, version 1); 142 and 143 are new keys\n"
     "for a key change: they continue the number of the key they will replace,\n"
     "one version higher. The new key is inactive until activated.\n",
     2, 2, {RDHTOOL_PASSPHRASE_OPTIONS}, &RunGenKey},
    {"import", "SMID KEYID NUMBER VERSION MODULUS", "import a bank public key (145, 150)",
     "MODULUS is hex (spaces and colons are ignored), at most 96 bytes. The key\n"
     "is stored as inactive; it is used for verifying and encrypting all the same.\n",
     5, 5, {RDHTOOL_PASSPHRASE_OPTIONS}, &RunImport},
    {"activate", "SMID KEYID", "activate a key; 142/143 replace 134/129",
     "Activating the new key 142 (143) makes it the user cipher (signature) key\n"
     "134 (129) and empties its own slot.\n",
     2, 2, {RDHTOOL_PASSPHRASE_OPTIONS}, &RunActivate},
    {"deactivate", "SMID KEYID", "make an active key inactive", "", 2, 2,
     {RDHTOOL_PASSPHRASE_OPTIONS}, &RunDeactivate},
    {"erase", "SMID KEYID", "erase a key", "The key's slot becomes empty; the key material is lost.\n",
     2, 2, {RDHTOOL_PASSPHRASE_OPTIONS}, &RunErase},
    {"passwd", "SMID", "change the passphrase of a native key file",
     "Asks the current passphrase, then the new one twice (or reads them with\n"
     "--passphrase-* and --new-passphrase-*; the same descriptor may give both,\n"
     "one line each).\n",
     1, 1, {RDHTOOL_PASSPHRASE_OPTIONS, RDHTOOL_NEW_PASSPHRASE_OPTIONS}, &RunPasswd},
    {"sign", "SMID DIGEST", "sign a 20-byte digest with the user signature key 129",
     "DIGEST is 40 hex digits; prints the 96-byte signature in hex.\n"
     "--mode ISO9796 or RSA (default) chooses the signature mode.\n",
     2, 2, {RDHTOOL_PASSPHRASE_OPTIONS, "json", "mode"}, &RunSign},
    {"verify", "SMID DIGEST SIGNATURE", "verify a signature with the bank signature key 145",
     "Exit code 0 when the signature matches the digest, 7 when it does not.\n",
     3, 3, {RDHTOOL_PASSPHRASE_OPTIONS, "json"}, &RunVerify},
    {"encrypt", "SMID SESSIONKEY", "encrypt a 16-byte session key for the bank (key 150)",
     "SESSIONKEY is 32 hex digits; prints the 96-byte cryptogram in hex.\n", 2, 2,
     {RDHTOOL_PASSPHRASE_OPTIONS, "json"}, &RunEncrypt},
    {"decrypt", "SMID CRYPTOGRAM", "decrypt a session key with the user cipher key",
     "CRYPTOGRAM is 192 hex digits. --key 142 uses the new cipher key before it is\n"
     "activated (default 134).\n",
     2, 2, {RDHTOOL_PASSPHRASE_OPTIONS, "json", "key"}, &RunDecrypt},
    {"convert", "SOURCE-SMID TARGET-FILE", "copy a key file of any layout into a new native file",
     "The contact chosen by ?ContactIndex=N in SOURCE-SMID is copied with its six\n"
     "keys. The new file keeps the source's passphrase; an INI source has none, so\n"
     "a new passphrase is asked (or --new-passphrase-* sets one for any source).\n",
     2, 2, {RDHTOOL_PASSPHRASE_OPTIONS, RDHTOOL_NEW_PASSPHRASE_OPTIONS}, &RunConvert},
    {"demo", "[DIR]", "run a complete session with a user and a bank key file",
     "Runs in DIR (new or empty) or in a temporary directory that is removed\n"
     "afterwards unless --keep is given. Needs no input and no network.\n",
     0, 1, {"keep"}, &RunDemo},
};

#undef RDHTOOL_PASSPHRASE_OPTIONS
#undef RDHTOOL_NEW_PASSPHRASE_OPTIONS

const OptionDefinition* FindOption(std::string_view name) {
  for (const OptionDefinition& option : KnownOptions()) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

std::string OptionLine(std::string_view name) {
  const OptionDefinition* option = FindOption(name);
  if (option == nullptr) return {};
  std::string left = "--" + std::string(option->name);
  if (option->takesValue) left += " " + std::string(option->valueName);
  left.resize(std::max<std::size_t>(left.size() + 2, 28), ' ');
  return "  " + left + std::string(option->summary) + "\n";
}

}  // namespace

const std::vector<CommandDefinition>& Commands() { return kCommands; }

const CommandDefinition* FindCommand(std::string_view name) {
  for (const CommandDefinition& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

std::string_view ToolVersion() noexcept { return RDHTOOL_VERSION; }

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
  for (const std::string_view name : {"passphrase-file", "passphrase-fd", "passphrase-env",
                                      "new-passphrase-file", "new-passphrase-fd", "new-passphrase-env"}) {
    text += OptionLine(name);
  }
  text += "\nOther options:\n";
  for (const std::string_view name : {"json", "library", "help", "version"}) text += OptionLine(name);
  text +=
      "\n"
      "Exit codes:\n"
      "  0  success\n"
      "  1  any other failure\n"
      "  2  usage: bad command line or argument\n"
      "  3  the key file was not found or is held by another program\n"
      "  4  wrong passphrase\n"
      "  5  the key file is damaged or of no supported layout\n"
      "  6  not supported by the key file's layout (read-only PSID or binary file,\n"
      "     INI file without passphrase and new keys)\n"
      "  7  verify: the signature does not match\n"
      "\n"
      "The component is loaded from --library PATH, from RDHTOOL_LIBRARY, or next to\n"
      "the executable. See 'rdhtool COMMAND --help' for each command.\n";
  return text;
}

std::string CommandHelp(const CommandDefinition& command) {
  std::string text = "Usage: rdhtool " + std::string(command.name);
  if (!command.synopsis.empty()) text += " " + std::string(command.synopsis);
  if (!command.options.empty()) text += " [OPTIONS]";
  std::string summary(command.summary);
  if (!summary.empty() && summary[0] >= 'a' && summary[0] <= 'z') summary[0] = static_cast<char>(summary[0] - 32);
  text += "\n\n" + summary + ".\n";
  if (!command.details.empty()) text += "\n" + std::string(command.details);
  if (!command.options.empty()) {
    text += "\nOptions:\n";
    for (const std::string_view name : command.options) text += OptionLine(name);
  }
  text += "\nSee 'rdhtool --help' for the exit codes.\n";
  return text;
}

}  // namespace rdhtool
