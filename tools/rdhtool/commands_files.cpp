// create, convert and passwd: the commands that make or re-protect whole
// key files.
#include "commands.h"
#include "key_file_tasks.h"
#include "key_ids.h"
#include "key_state.h"
#include "passphrase_source.h"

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
                  path +
                  " CountryCode=280 BankCode=... UserID=...\n"
                  "  rdhtool iniletter " +
                  path + "\n");
  } else {
    context.Print("Created " + path +
                  ": a native key file without keys, protected by the new passphrase.\n");
    context.Note(
        "until it holds a user key, any passphrase opens it; genkey asks for the passphrase twice");
  }
  return ExitCode::Success;
}

ExitCode RunConvert(CommandContext& context) {
  const std::string& source = context.Args()[0];
  const std::string& target = context.Args()[1];
  CheckNewNativeKeyFilePath(target);
  const KeyFileLayout layout = DetectLayout(MediaIdPath(source));
  const PassphraseSource newSource = NewPassphraseSource(context.Line());
  auto medium = context.OpenMedium(source);
  SecretText newPassphrase;
  // An INI key file has no passphrase to hand on: the copy needs one.
  if (newSource.Given() || layout == KeyFileLayout::Ini)
    ReadNewPassphrase(newSource, newPassphrase);
  bool holdsUserKey = false;
  WriteNewNativeKeyFile(std::move(medium), target, newPassphrase,
                        [&](MediumClient& copy) { holdsUserKey = HoldsUserKey(copy); });
  std::string text = "Converted " + source + " (" + std::string(LayoutName(layout)) + ") to " +
                     target + " (native)";
  text += newPassphrase.View().empty() ? ", protected by the same passphrase.\n"
                                       : ", protected by the new passphrase.\n";
  context.Print(text);
  if (!holdsUserKey) {
    context.Note("the copy holds no user key; until it does, any passphrase opens it");
  }
  return ExitCode::Success;
}

ExitCode RunPasswd(CommandContext& context) {
  const std::string& mediaId = context.Args()[0];
  if (DetectLayout(MediaIdPath(mediaId)) == KeyFileLayout::Ini) {
    throw ToolFailure(ExitCode::NotSupported,
                      "an INI key file has no passphrase; nothing was changed (convert it to a "
                      "native key file to protect it)");
  }
  const PassphraseSource newSource = NewPassphraseSource(context.Line());
  auto medium = context.OpenMedium(mediaId);
  context.Confirm("Change the passphrase of " + MediaIdPath(mediaId) +
                  "? The old passphrase will no longer open it.");
  SecretText newPassphrase;
  ReadNewPassphrase(newSource, newPassphrase);
  context.BackUpBeforeChange(medium, mediaId);
  medium->ChangePassphrase(newPassphrase);
  context.Print("Changed the passphrase of " + MediaIdPath(mediaId) + ".\n");
  if (!HoldsUserKey(*medium)) {
    context.Note("the file holds no user key yet; until it does, any passphrase opens it");
  }
  return ExitCode::Success;
}

}  // namespace rdhtool
