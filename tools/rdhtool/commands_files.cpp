// create, convert and passwd: the commands that make or re-protect whole
// key files.
#include "commands.h"
#include "key_file_tasks.h"
#include "key_ids.h"
#include "passphrase_source.h"

namespace rdhtool {
namespace {

// A native file without a user cipher key has nothing against which the
// passphrase could be checked.
void NoteUncheckedPassphrase(CommandContext& context, MediumClient& medium) {
  if (medium.ReadKey(kUserCipherKey).status == kStatusEmpty) {
    context.Note("the file holds no user cipher key (134) yet; until it does, any passphrase "
                 "opens it");
  }
}

}  // namespace

ExitCode RunCreate(CommandContext& context) {
  const std::string& path = context.Args()[0];
  CheckNewNativeKeyFilePath(path);
  SecretText passphrase;
  ReadNewPassphrase(NewPassphraseSource(context.Line()), passphrase);
  CreateEmptyNativeKeyFile(context.LoadedComponent(), path, passphrase);
  context.Print("Created " + path + ": a native key file without keys, protected by the new "
                "passphrase.\nNext: rdhtool set " + path + " CountryCode=... BankCode=... UserID=...; "
                "rdhtool genkey " + path + " 129 and 134.\n");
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
  if (newSource.Given() || layout == KeyFileLayout::Ini) ReadNewPassphrase(newSource, newPassphrase);
  SaveAsNativeKeyFile(medium, target, &newPassphrase);
  std::string text = "Converted " + source + " (" + std::string(LayoutName(layout)) + ") to " +
                     target + " (native)";
  text += newPassphrase.View().empty() ? ", protected by the same passphrase.\n"
                                       : ", protected by the new passphrase.\n";
  context.Print(text);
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
  SecretText newPassphrase;
  ReadNewPassphrase(newSource, newPassphrase);
  medium->ChangePassphrase(newPassphrase);
  context.Print("Changed the passphrase of " + MediaIdPath(mediaId) + ".\n");
  NoteUncheckedPassphrase(context, *medium);
  return ExitCode::Success;
}

}  // namespace rdhtool
