// genkey, import, activate, deactivate and erase: the keys' life cycle.
#include <charconv>

#include "commands.h"
#include "hex_text.h"
#include "ini_letter.h"
#include "key_ids.h"

namespace rdhtool {
namespace {

constexpr std::initializer_list<LONG> kAllKeyIds = {kUserSignatureKey, kUserCipherKey,
                                                    kNewUserCipherKey, kNewUserSignatureKey,
                                                    kBankSignatureKey, kBankCipherKey};
constexpr std::size_t kMaxModulusBytes = 96;
// Key numbers and versions keep three digits in a native key file.
constexpr LONG kMaxKeyNumber = 999;

std::string KeyLabel(LONG keyId) {
  return std::to_string(keyId) + " (" + std::string(KeyRoleName(keyId)) + ")";
}

std::string KeyState(const KeyInfo& key) {
  std::string text = StatusWord(key.status);
  if (key.status != kStatusEmpty) {
    text += ", number " + std::to_string(key.number) + ", version " + std::to_string(key.version);
    const std::string fingerprint = ModulusFingerprint(key.modulusHex);
    if (!fingerprint.empty()) text += ", fingerprint " + fingerprint;
  }
  return text;
}

LONG ParseKeyNumber(std::string_view what, const std::string& text) {
  LONG value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > kMaxKeyNumber) {
    throw UsageError("import: " + std::string(what) + " must be a number from 0 to " +
                     std::to_string(kMaxKeyNumber) + ", not '" + text + "'");
  }
  return value;
}

}  // namespace

ExitCode RunGenKey(CommandContext& context) {
  const std::string& mediaId = context.Args()[0];
  const LONG keyId = ParseKeyId("genkey", context.Args()[1],
                                {kUserSignatureKey, kUserCipherKey, kNewUserCipherKey, kNewUserSignatureKey});
  const bool newKey = keyId == kNewUserCipherKey || keyId == kNewUserSignatureKey;
  // The component would keep such a key in memory only and lose it.
  if (newKey && DetectLayout(MediaIdPath(mediaId)) == KeyFileLayout::Ini) {
    throw ToolFailure(ExitCode::NotSupported,
                      "an INI key file has no place for the new keys 142 and 143 (convert it to a "
                      "native key file first)");
  }
  auto medium = context.OpenMedium(mediaId);
  medium->GeneratePrivateKey(keyId);
  const KeyInfo key = medium->ReadKey(keyId);
  context.Print("Generated key " + KeyLabel(keyId) + ": " + KeyState(key) + ".\n");
  return ExitCode::Success;
}

ExitCode RunImport(CommandContext& context) {
  const std::string& mediaId = context.Args()[0];
  const LONG keyId = ParseKeyId("import", context.Args()[1], {kBankSignatureKey, kBankCipherKey});
  const LONG number = ParseKeyNumber("NUMBER", context.Args()[2]);
  const LONG version = ParseKeyNumber("VERSION", context.Args()[3]);
  std::optional<std::string> modulus = NormalizeHex(context.Args()[4]);
  if (!modulus) throw UsageError("import: MODULUS must be hex digits");
  if (modulus->size() % 2 != 0) modulus->insert(0, 1, '0');
  const std::size_t firstDigit = modulus->find_first_not_of('0');
  if (firstDigit == std::string::npos) throw UsageError("import: MODULUS is zero");
  if ((modulus->size() - firstDigit + 1) / 2 > kMaxModulusBytes) {
    throw UsageError("import: MODULUS is longer than " + std::to_string(kMaxModulusBytes) + " bytes");
  }
  auto medium = context.OpenMedium(mediaId);
  medium->ImportPublicKey(keyId, number, version, *modulus);
  context.Print("Imported key " + KeyLabel(keyId) + ": " + KeyState(medium->ReadKey(keyId)) + ".\n");
  return ExitCode::Success;
}

ExitCode RunActivate(CommandContext& context) {
  const std::string& mediaId = context.Args()[0];
  const LONG keyId = ParseKeyId("activate", context.Args()[1], kAllKeyIds);
  auto medium = context.OpenMedium(mediaId);
  medium->ActivateKey(keyId);
  if (keyId == kNewUserCipherKey || keyId == kNewUserSignatureKey) {
    const LONG replaced = keyId == kNewUserCipherKey ? kUserCipherKey : kUserSignatureKey;
    context.Print("Activated key " + KeyLabel(keyId) + " as key " + KeyLabel(replaced) + ": " +
                  KeyState(medium->ReadKey(replaced)) + ".\n");
  } else {
    context.Print("Activated key " + KeyLabel(keyId) + ": " + KeyState(medium->ReadKey(keyId)) + ".\n");
  }
  return ExitCode::Success;
}

ExitCode RunDeactivate(CommandContext& context) {
  const std::string& mediaId = context.Args()[0];
  const LONG keyId = ParseKeyId("deactivate", context.Args()[1], kAllKeyIds);
  auto medium = context.OpenMedium(mediaId);
  medium->DeactivateKey(keyId);
  context.Print("Deactivated key " + KeyLabel(keyId) + ": " + KeyState(medium->ReadKey(keyId)) + ".\n");
  return ExitCode::Success;
}

ExitCode RunErase(CommandContext& context) {
  const std::string& mediaId = context.Args()[0];
  const LONG keyId = ParseKeyId("erase", context.Args()[1], kAllKeyIds);
  auto medium = context.OpenMedium(mediaId);
  medium->EraseKey(keyId);
  context.Print("Erased key " + KeyLabel(keyId) + ".\n");
  return ExitCode::Success;
}

}  // namespace rdhtool
