// create, convert and passwd: the commands that make or re-protect whole
// key files.
#include "commands.h"
#include "key_file_tasks.h"
#include "key_ids.h"
#include "key_state.h"
#include "passphrase_source.h"
#include "spoken_language.h"
#include "suggested_commands.h"

namespace rdhtool {

ExitCode RunCreate(CommandContext& context) {
  const std::string& path = context.Args()[0];
  CheckNewNativeKeyFilePath(path);
  SecretText passphrase;
  ReadNewPassphrase(NewPassphraseSource(context.Line()), passphrase);
  const bool withKeys = !context.Line().Has("no-keys");
  std::string keys;
  // The user keys are made before the file gets its name, so that it is
  // bound to its passphrase from the start (a file without user keys opens
  // with any passphrase).
  CreateNativeKeyFile(context.LoadedComponent(), path, passphrase, [&](MediumClient& medium) {
    if (!withKeys) return;
    for (const LONG keyId : {kUserSignatureKey, kUserCipherKey}) {
      medium.GeneratePrivateKey(keyId);
      keys += "  " + KeyLabel(keyId) + ": " + KeyState(medium.ReadKey(keyId)) + "\n";
    }
  });
  if (withKeys) {
    context.Print("Created " + path +
                  ": a native key file protected by the new passphrase, with new user keys\n" +
                  keys +
                  "The keys stay inactive until the bank has them: set the contact data, print the "
                  "INI letter\n"
                  "and send it, then activate 129 and 134:\n"
                  "  rdhtool set " +
                  ShellQuoted(path) +
                  " CountryCode=280 BankCode=... UserID=...\n"
                  "  rdhtool iniletter " +
                  ShellQuoted(path) + "\n");
  } else {
    context.Print("Created " + path +
                  ": a native key file without keys, protected by the new passphrase.\n");
    context.Note(
        "until it holds a user key, any passphrase opens it; genkey asks for the passphrase twice");
  }
  return ExitCode::Success;
}

namespace {

// An INI key file keeps its private keys in the clear, and so does the
// backup an earlier change kept beside it: converting copies them, and the
// source stays as readable as it was.
void WarnAboutClearSource(CommandContext& context, const std::string& source) {
  const std::string path = MediaIdPath(source);
  std::string text = path + " still holds the private keys in the clear";
  std::string remove = CommandToRemove(path);
  if (DetectLayout(path + ".bak") == KeyFileLayout::Ini) {
    text += ", and so does " + path + ".bak";
    remove += "; " + CommandToRemove(path + ".bak");
  }
  context.Warn(text + ". Once the copy works, remove it: " + remove);
}

// The layout and profile of convert's new file: --layout native (the
// default) or standard, --profile 2 (the default) or 10 for standard only.
struct ConvertTarget {
  bool standard = false;
  int profile = 2;
};

ConvertTarget ConvertTargetOf(const CommandLine& line) {
  ConvertTarget target;
  const std::string layout = line.Value("layout").value_or("native");
  if (layout == "standard") {
    target.standard = true;
  } else if (layout != "native") {
    throw UsageError("--layout takes native or standard, not " + layout);
  }
  if (const std::optional<std::string> profile = line.Value("profile")) {
    if (!target.standard) throw UsageError("--profile belongs to --layout standard");
    if (*profile == "10") {
      target.profile = 10;
    } else if (*profile != "2") {
      throw UsageError("--profile takes 2 or 10, not " + *profile);
    }
  }
  return target;
}

}  // namespace

ExitCode RunConvert(CommandContext& context) {
  const std::string& source = context.Args()[0];
  const std::string& target = context.Args()[1];
  const ConvertTarget kind = ConvertTargetOf(context.Line());
  if (kind.standard) {
    CheckNewStandardKeyFilePath(target);
  } else {
    CheckNewNativeKeyFilePath(target);
  }
  const KeyFileLayout layout = DetectLayout(MediaIdPath(source));
  const PassphraseSource newSource = NewPassphraseSource(context.Line());
  auto medium = context.OpenMedium(source);
  SecretText newPassphrase;
  // An INI key file has no passphrase to hand on: the copy needs one.
  if (newSource.Given() || layout == KeyFileLayout::Ini)
    ReadNewPassphrase(newSource, newPassphrase);
  bool holdsUserKey = false;
  std::string targetLayout = "native";
  if (kind.standard) {
    holdsUserKey = HoldsUserKey(*medium);
    WriteNewStandardKeyFile(std::move(medium), target, kind.profile, newPassphrase);
    targetLayout = "standard RDH-" + std::to_string(kind.profile);
  } else {
    WriteNewNativeKeyFile(std::move(medium), target, newPassphrase,
                          [&](MediumClient& copy) { holdsUserKey = HoldsUserKey(copy); });
  }
  std::string text = "Converted " + source + " (" + LayoutTitle(layout, MediaIdPath(source)) +
                     ") to " + target + " (" + targetLayout + ")";
  text += newPassphrase.View().empty() ? ", protected by the same passphrase.\n"
                                       : ", protected by the new passphrase.\n";
  context.Print(text);
  if (!holdsUserKey) {
    context.Note("the copy holds no user key; until it does, any passphrase opens it");
  }
  if (layout == KeyFileLayout::Ini && holdsUserKey) WarnAboutClearSource(context, source);
  return ExitCode::Success;
}

namespace {

// The backup an earlier change kept beside the file opens with the old
// passphrase, like the file did: it gets the new one too. One that does not
// open with the old passphrase is left as it is.
void ReprotectEarlierBackup(CommandContext& context, const std::string& path,
                            const SecretText& newPassphrase) {
  const std::string backup = path + ".bak";
  if (DetectLayout(backup) != KeyFileLayout::Native) return;
  MediumClient medium(context.LoadedComponent());
  try {
    medium.Authenticate(backup, context.CurrentPassphrase());
  } catch (const ComponentFailure& failure) {
    if (ClassifyFailure(failure.Hresult(), failure.Description()) == ExitCode::WrongPassphrase) {
      context.Note(backup + " does not open with the old passphrase; it was left as it is");
      return;
    }
    throw ToolFailure(ExitCode::Failure,
                      "the passphrase of " + path + " was changed, but " + backup +
                          " still opens with the old one and could not be changed (" +
                          Explain(failure).message + "): remove it");
  }
  try {
    medium.ChangePassphrase(newPassphrase);
  } catch (const ComponentFailure& failure) {
    throw ToolFailure(ExitCode::Failure,
                      "the passphrase of " + path + " was changed, but " + backup +
                          " still opens with the old one and could not be changed (" +
                          Explain(failure).message + "): remove it");
  }
  context.Note(backup + ", the copy an earlier change kept, now opens with the new passphrase too");
}

}  // namespace

// A passphrase change writes all or nothing, so it needs no backup: one kept
// under the old passphrase would leave the keys open to whoever knows it. A
// copy under the old passphrase is made only when asked for by name.
ExitCode RunPasswd(CommandContext& context) {
  const std::string& mediaId = context.Args()[0];
  const std::string path = MediaIdPath(mediaId);
  if (DetectLayout(path) == KeyFileLayout::Ini) {
    throw ToolFailure(ExitCode::NotSupported,
                      "an INI key file has no passphrase; nothing was changed (convert it to a "
                      "native key file to protect it)");
  }
  const PassphraseSource newSource = NewPassphraseSource(context.Line());
  const bool keepOldCopy = context.Line().Has("keep-old-copy");
  auto medium = context.OpenMedium(mediaId);
  context.Confirm(
      Said("Change the passphrase of " + path + "? The old passphrase will no longer open it.",
           "Die Passphrase von " + path +
               " \xC3\xA4ndern? Die alte Passphrase \xC3\xB6" "ffnet sie dann nicht mehr."));
  SecretText newPassphrase;
  ReadNewPassphrase(newSource, newPassphrase);
  if (keepOldCopy) context.BackUpBeforeChange(medium, mediaId);
  medium->ChangePassphrase(newPassphrase);
  context.Print("Changed the passphrase of " + path + ".\n");
  if (!HoldsUserKey(*medium)) {
    context.Note("the file holds no user key yet; until it does, any passphrase opens it");
  }
  medium.reset();
  if (keepOldCopy) {
    context.Note(path + ".bak keeps the file as it was: it still opens with the old passphrase");
  } else {
    ReprotectEarlierBackup(context, path, newPassphrase);
  }
  context.Note("any other copy of " + path +
               " (a backup, a copy on another disk) still opens with the old passphrase: "
               "destroy it or change its passphrase too");
  return ExitCode::Success;
}

}  // namespace rdhtool
