// genkey, renew, import, activate, deactivate and erase: the keys' life cycle.
#include <charconv>

#include "commands.h"
#include "hex_text.h"
#include "key_ids.h"
#include "key_state.h"
#include "passphrase_source.h"
#include "spoken_language.h"
#include "suggested_commands.h"

namespace rdhtool {
namespace {

// The commands that create, replace and remove keys in a key file, all built on one sequence. The
// arguments are checked before the medium is opened; then the slot is read, and what would be lost
// is named and put to the user. Only after that comes the backup, then the single change, and last
// the slot is read again so that the message reports what the medium now holds. A new step belongs
// before the backup if it can still stop the command, so that a refused command leaves neither a
// backup nor a changed key.
constexpr std::initializer_list<LONG> kAllKeyIds = {kUserSignatureKey, kUserCipherKey,
                                                    kNewUserCipherKey, kNewUserSignatureKey,
                                                    kBankSignatureKey, kBankCipherKey};
// Bank keys of the procedure have 768 bits; some banks use a few bits fewer.
constexpr std::size_t kMinModulusBits = 512;
// That is 96 bytes, so CheckedModulus returns at most 192 hex digits.
constexpr std::size_t kMaxModulusBits = 768;
// Key numbers and versions keep three digits in a native key file.
constexpr LONG kMaxKeyNumber = 999;

// Parses NUMBER and VERSION of import; what is the argument's name for the error message.
LONG ParseKeyNumber(std::string_view what, const std::string& text) {
  LONG value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "12a" stops before the end, an empty text or a leading plus
  // or space gives an error, and "-5" parses but is below 0. Leading zeros pass, so "007" is 7.
  if (error != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > kMaxKeyNumber) {
    throw UsageError(std::string(what) + " must be a number from 0 to " +
                     std::to_string(kMaxKeyNumber) + ", not '" + text + "'");
  }
  return value;
}

// The modulus as upper-case hex of its significant bytes; refuses what no
// RSA key of the procedure can have: an even number, or one outside 512 to
// 768 bits.
std::string CheckedModulus(const std::string& argument) {
  std::optional<std::string> hex = NormalizeHex(argument);
  if (!hex) throw UsageError("MODULUS must be hex digits");
  // HexBytes needs whole bytes, so an odd count gets a leading zero: "ABC" becomes "0ABC", the
  // bytes 0A and BC. The value is unchanged.
  if (hex->size() % 2 != 0) hex->insert(0, 1, '0');
  const std::vector<std::uint8_t> bytes = HexBytes(*hex);
  std::size_t first = 0;
  while (first < bytes.size() && bytes[first] == 0) ++first;
  std::size_t bits = 0;
  if (first < bytes.size()) {
    // Whole bytes below the top one count 8 bits each, then the loop adds the used bits of the top
    // byte. With 96 significant bytes that is 95 * 8 = 760; a top byte of 8F adds 8 and gives 768,
    // one of 1F adds 5 and gives 765.
    bits = (bytes.size() - first - 1) * 8;
    for (std::uint8_t top = bytes[first]; top != 0; top >>= 1) ++bits;
  }
  // An empty or all-zero modulus has 0 bits and is refused here, which also makes sure that bytes
  // has a last element for the parity test below.
  if (bits < kMinModulusBits || bits > kMaxModulusBits) {
    throw UsageError("MODULUS has " + std::to_string(bits) +
                     " bits; an RSA key of the procedure has " + std::to_string(kMinModulusBits) +
                     " to " + std::to_string(kMaxModulusBits));
  }
  // An RSA modulus is the product of two odd primes, so its lowest bit is set.
  if ((bytes.back() & 1) == 0) throw UsageError("MODULUS is even, so it is no RSA modulus");
  // Drops the leading zero bytes at two digits each: with first = 1 the text starts at digit 2. A
  // zero digit inside the top byte stays, so the length remains even.
  return hex->substr(first * 2);
}

// A key-generating command on a file without any user key sets the
// passphrase that will protect it: a typed one is asked twice.
void ConfirmBindingPassphrase(CommandContext& context, MediumClient& medium) {
  // Has to run before the key is generated, as the file holds a user key afterwards. A passphrase
  // that was not typed is not asked for again.
  if (context.PassphraseTyped() && !HoldsUserKey(medium)) {
    RepeatPassphrase(context.CurrentPassphrase());
  }
}

// The key change: the new key goes to the pending slot with the current
// key's number and the next version.
LONG PendingSlotOf(LONG keyId) {
  // Every id but the cipher key maps to the signature slot, so the caller must let through only
  // the two current user keys, as RunRenew does with ParseKeyId.
  return keyId == kUserCipherKey ? kNewUserCipherKey : kNewUserSignatureKey;
}

// Covers standard key files as well as INI files. It needs only the path, so callers run it before
// they open the medium.
void RefuseNewKeysInIni(const std::string& mediaId) {
  // The component would keep such a key in memory only and lose it.
  const KeyFileLayout layout = DetectLayout(MediaIdPath(mediaId));
  if (layout == KeyFileLayout::Ini || layout == KeyFileLayout::Standard) {
    throw ToolFailure(ExitCode::NotSupported,
                      std::string(layout == KeyFileLayout::Ini ? "an INI" : "a standard") +
                          " key file has no place for the new keys 142 and 143 (convert it to a "
                          "native key file first)");
  }
}

}  // namespace

// Fills one of the four user slots, current or pending. Replacing a key in place loses the old
// one, which is why a filled slot needs a confirmation and, for the current keys, a pointer to
// renew.
ExitCode RunGenKey(CommandContext& context) {
  const std::string& mediaId = context.Args()[0];
  const LONG keyId = ParseKeyId(context.Args()[1], {kUserSignatureKey, kUserCipherKey,
                                                    kNewUserCipherKey, kNewUserSignatureKey});
  // Only the pending slots are missing from those layouts; the current user keys do not stop here.
  if (keyId == kNewUserCipherKey || keyId == kNewUserSignatureKey) RefuseNewKeysInIni(mediaId);
  auto medium = context.OpenMedium(mediaId);
  const KeyInfo old = medium->ReadKey(keyId);
  if (old.status != kStatusEmpty) {
    const bool current = keyId == kUserSignatureKey || keyId == kUserCipherKey;
    const std::string renew = "rdhtool renew " + ShellQuoted(mediaId) + " " + std::to_string(keyId);
    const std::string key = SpokenKeyIdentity(old) + " (" + SpokenStatus(old.status) + ")";
    // The result of Confirm is not looked at, so only an exception from it stops the command. Said
    // takes the English and the German wording, which must name the same key and consequence. The
    // umlauts are UTF-8 bytes; a hex escape swallows any hex digit that follows, so before a
    // letter from a to f the literal would have to be split.
    context.Confirm(
        Said("Replace " + key + " by a new key? The old key is lost" +
                 (current ? "; to change keys with the bank, use instead: " + renew : "."),
             key +
                 " durch einen neuen Schl\xC3\xBCssel ersetzen? Der alte geht "
                 "verloren" +
                 (current ? "; f\xC3\xBCr einen Schl\xC3\xBCsselwechsel mit der "
                            "Bank stattdessen: " +
                                renew
                          : ".")));
  }
  // Comes ahead of the backup and the generation, so a mistyped passphrase is noticed before
  // anything is written.
  ConfirmBindingPassphrase(context, *medium);
  context.BackUpBeforeChange(medium, mediaId);
  medium->GeneratePrivateKey(keyId);
  context.Print("Generated key " + KeyLabel(keyId) + ": " + KeyState(medium->ReadKey(keyId)) +
                ".\n");
  return ExitCode::Success;
}

// Starts a key change: the new key goes to the pending slot and the current one is left as it is,
// to be replaced later by RunActivate.
ExitCode RunRenew(CommandContext& context) {
  const std::string& mediaId = context.Args()[0];
  const LONG keyId = ParseKeyId(context.Args()[1], {kUserSignatureKey, kUserCipherKey});
  const LONG pending = PendingSlotOf(keyId);
  RefuseNewKeysInIni(mediaId);
  auto medium = context.OpenMedium(mediaId);
  const KeyInfo current = medium->ReadKey(keyId);
  // The new key continues the current key's number and version, so without a current key there is
  // nothing to count on from.
  if (current.status == kStatusEmpty) {
    throw ToolFailure(ExitCode::Failure,
                      "key " + KeyLabel(keyId) +
                          " is empty, so there is nothing to renew: generate it with genkey");
  }
  const KeyInfo waiting = medium->ReadKey(pending);
  // A pending key from an earlier renew would be overwritten; the current key is not at stake, so
  // the question speaks of the pending one only.
  if (waiting.status != kStatusEmpty) {
    context.Confirm(Said(
        "Replace the pending " + SpokenKeyIdentity(waiting) + " by another new key? It is lost.",
        "Den wartenden " + SpokenKeyIdentity(waiting) +
            " durch einen anderen neuen ersetzen? Er geht verloren."));
  }
  context.BackUpBeforeChange(medium, mediaId);
  medium->GeneratePrivateKey(pending);
  context.Print("Made the new key " + KeyLabel(pending) + " for " + KeyLabel(keyId) + ": " +
                KeyState(medium->ReadKey(pending)) +
                ".\nThe current key stays in use until this replaces it: rdhtool activate " +
                ShellQuoted(mediaId) + " " + std::to_string(pending) + "\n");
  return ExitCode::Success;
}

// Stores a bank key given on the command line. Number, version and modulus are all checked before
// the medium is opened, so a typing error never gets as far as the backup.
ExitCode RunImport(CommandContext& context) {
  const std::string& mediaId = context.Args()[0];
  const LONG keyId = ParseKeyId(context.Args()[1], {kBankSignatureKey, kBankCipherKey});
  const LONG number = ParseKeyNumber("NUMBER", context.Args()[2]);
  const LONG version = ParseKeyNumber("VERSION", context.Args()[3]);
  const std::string modulus = CheckedModulus(context.Args()[4]);
  auto medium = context.OpenMedium(mediaId);
  const KeyInfo old = medium->ReadKey(keyId);
  if (old.status != kStatusEmpty) {
    const std::string key = SpokenKeyIdentity(old) + " (" + SpokenStatus(old.status) + ")";
    context.Confirm(Said("Replace the bank's " + key + "?", key + " der Bank ersetzen?"));
  }
  context.BackUpBeforeChange(medium, mediaId);
  medium->ImportPublicKey(keyId, number, version, modulus);
  context.Print("Imported key " + KeyLabel(keyId) + ": " + KeyState(medium->ReadKey(keyId)) +
                ".\n");
  return ExitCode::Success;
}

// Marks a key as active. For a pending key that also means taking over the slot of the current
// key, so this command can lose a key and then asks first.
ExitCode RunActivate(CommandContext& context) {
  const std::string& mediaId = context.Args()[0];
  const LONG keyId = ParseKeyId(context.Args()[1], kAllKeyIds);
  auto medium = context.OpenMedium(mediaId);
  const KeyInfo key = medium->ReadKey(keyId);
  if (key.status == kStatusEmpty) {
    throw ToolFailure(ExitCode::Failure,
                      "key " + KeyLabel(keyId) + " is empty; there is nothing to activate");
  }
  const bool pending = keyId == kNewUserCipherKey || keyId == kNewUserSignatureKey;
  // Has a meaning only together with pending; for the other ids it holds the signature key's id
  // and is not used.
  const LONG replaced = keyId == kNewUserCipherKey ? kUserCipherKey : kUserSignatureKey;
  // The component moves a pending key that is not active yet into the slot
  // of the key it replaces.
  if (pending && key.status != kStatusActive) {
    const KeyInfo current = medium->ReadKey(replaced);
    // Nothing is lost when the target slot is empty, so the user is not asked.
    if (current.status != kStatusEmpty) {
      const std::string gone =
          SpokenKeyIdentity(current) + " (" + SpokenStatus(current.status) + ")";
      context.Confirm(
          Said("Activate " + SpokenKeyIdentity(key) + " as key " + std::to_string(replaced) +
                   "? It replaces " + gone + ", which is lost.",
               SpokenKeyIdentity(key) + " als Schl\xC3\xBCssel " + std::to_string(replaced) +
                   " aktivieren? Er ersetzt " + gone + ", der verloren geht."));
    }
  }
  // An active key is activated again without a backup.
  if (key.status != kStatusActive) context.BackUpBeforeChange(medium, mediaId);
  medium->ActivateKey(keyId);
  if (pending) {
    // The key has left its pending slot, so its state is read from the slot it moved to.
    context.Print("Activated key " + KeyLabel(keyId) + " as key " + KeyLabel(replaced) + ": " +
                  KeyState(medium->ReadKey(replaced)) + ".\n");
  } else {
    context.Print("Activated key " + KeyLabel(keyId) + ": " + KeyState(medium->ReadKey(keyId)) +
                  ".\n");
  }
  return ExitCode::Success;
}

ExitCode RunDeactivate(CommandContext& context) {
  const std::string& mediaId = context.Args()[0];
  const LONG keyId = ParseKeyId(context.Args()[1], kAllKeyIds);
  auto medium = context.OpenMedium(mediaId);
  const KeyInfo key = medium->ReadKey(keyId);
  // Refuses an empty slot as well, since its status is not active either.
  if (key.status != kStatusActive) {
    throw ToolFailure(ExitCode::Failure, "key " + KeyLabel(keyId) + " is " +
                                             StatusWord(key.status) +
                                             "; only an active key can be deactivated");
  }
  context.Confirm(Said(
      "Deactivate " + SpokenKeyIdentity(key) + "? It is no longer marked as in use.",
      SpokenKeyIdentity(key) + " deaktivieren? Er ist dann nicht mehr als in Gebrauch markiert."));
  context.BackUpBeforeChange(medium, mediaId);
  medium->DeactivateKey(keyId);
  context.Print("Deactivated key " + KeyLabel(keyId) + ": " + KeyState(medium->ReadKey(keyId)) +
                ".\n");
  return ExitCode::Success;
}

// Clears one slot of any role, bank keys included. The description of the key is put together
// before the erasure, while there is still a key to describe.
ExitCode RunErase(CommandContext& context) {
  const std::string& mediaId = context.Args()[0];
  const LONG keyId = ParseKeyId(context.Args()[1], kAllKeyIds);
  auto medium = context.OpenMedium(mediaId);
  const KeyInfo key = medium->ReadKey(keyId);
  if (key.status == kStatusEmpty) {
    context.Print("Key " + KeyLabel(keyId) + " is empty already; nothing was changed.\n");
    // An empty slot is already what the user wants, so erasing twice succeeds, without a question
    // or a backup. Activating an empty slot fails instead.
    return ExitCode::Success;
  }
  const std::string erased = SpokenKeyIdentity(key) + " (" + SpokenStatus(key.status) + ")";
  context.Confirm(Said("Erase " + erased + "? The key is lost.",
                       erased + " l\xC3\xB6schen? Der Schl\xC3\xBCssel geht verloren."));
  context.BackUpBeforeChange(medium, mediaId);
  medium->EraseKey(keyId);
  context.Print("Erased key " + KeyLabel(keyId) + ".\n");
  return ExitCode::Success;
}

}  // namespace rdhtool
