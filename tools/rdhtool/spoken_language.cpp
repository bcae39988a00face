/*
 * Holds the tool's language in one file-wide variable and picks the wording of questions, key
 * labels and status words by it. UseLanguage has to run before the first text is built, since a
 * string already returned keeps its language.
 */
#include "spoken_language.h"

#include "key_ids.h"

namespace rdhtool {
namespace {

MessageLanguage chosenLanguage = MessageLanguage::English;

bool German() noexcept { return chosenLanguage == MessageLanguage::German; }

std::string_view GermanRole(LONG keyId) noexcept {
  switch (keyId) {
    case kUserSignatureKey:
      // The umlaut is written as its two UTF-8 bytes. A hex escape runs on as long as hex digits
      // follow, so the letter after it must not be one of 0-9 or a-f; the s here ends it.
      return "Signierschl\xC3\xBCssel des Benutzers";
    case kUserCipherKey:
      return "Chiffrierschl\xC3\xBCssel des Benutzers";
    case kNewUserCipherKey:
      return "neuer Chiffrierschl\xC3\xBCssel des Benutzers";
    case kNewUserSignatureKey:
      return "neuer Signierschl\xC3\xBCssel des Benutzers";
    case kBankSignatureKey:
      return "Signierschl\xC3\xBCssel der Bank";
    case kBankCipherKey:
      return "Chiffrierschl\xC3\xBCssel der Bank";
    default:
      return {};
  }
}

}  // namespace

void UseLanguage(MessageLanguage language) noexcept { chosenLanguage = language; }

MessageLanguage ToolLanguage() noexcept { return chosenLanguage; }

std::string Said(std::string_view english, std::string_view german) {
  return std::string(German() ? german : english);
}

bool MeansYes(std::string_view answer) noexcept {
  std::string word(answer);
  // Lowers only A to Z, by their ASCII distance of 32: J (74) becomes j (106).
  for (char& c : word) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  while (!word.empty() && word.back() == ' ') word.pop_back();
  // Whatever is not listed, an empty answer included, means no, which the capital N in YesNoHint
  // announces.
  return word == "y" || word == "yes" || (German() && (word == "j" || word == "ja"));
}

std::string_view YesNoHint() noexcept { return German() ? " [j/N] " : " [y/N] "; }

std::string SpokenKeyLabel(LONG keyId) {
  if (!German()) return "key " + KeyLabel(keyId);
  return "Schl\xC3\xBCssel " + std::to_string(keyId) + " (" + std::string(GermanRole(keyId)) + ")";
}

std::string SpokenKeyIdentity(const KeyInfo& key) {
  return SpokenKeyLabel(key.keyId) + Said(", number ", ", Nummer ") + std::to_string(key.number) +
         Said(", version ", ", Version ") + std::to_string(key.version);
}

std::string SpokenStatus(long status) {
  if (!German()) return StatusWord(status);
  switch (status) {
    case kStatusEmpty:
      return "leer";
    case kStatusInactive:
      return "inaktiv";
    case kStatusActive:
      return "aktiv";
    default:
      // An unknown status is shown as its number.
      return std::to_string(status);
  }
}

}  // namespace rdhtool
