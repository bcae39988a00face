/*
 * Words a key's state and identity for output, and tests the user keys by reading each through the
 * medium.
 */
#include "key_state.h"

#include "ini_letter.h"
#include "key_ids.h"

namespace rdhtool {

std::string KeyState(const KeyInfo& key) {
  std::string text = StatusWord(key.status);
  if (key.status != kStatusEmpty) {
    text += ", number " + std::to_string(key.number) + ", version " + std::to_string(key.version);
    const std::string fingerprint = ModulusFingerprint(key.modulusHex);
    // A key without a fingerprint ends its text after the version.
    if (!fingerprint.empty()) text += ", fingerprint " + fingerprint;
  }
  return text;
}

std::string KeyIdentity(const KeyInfo& key) {
  return "key " + KeyLabel(key.keyId) + ", number " + std::to_string(key.number) + ", version " +
         std::to_string(key.version);
}

bool HoldsUserKey(MediumClient& medium) {
  for (const LONG keyId :
       {kUserCipherKey, kUserSignatureKey, kNewUserSignatureKey, kNewUserCipherKey}) {
    // The first key found in use ends the search. A failed read throws, so it cannot pass for an
    // empty key.
    if (medium.ReadKey(keyId).status != kStatusEmpty) return true;
  }
  return false;
}

}  // namespace rdhtool
