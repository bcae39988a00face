/*
 * Turns key ids and statuses into the words the tool prints, and reads a key id back from an
 * argument. One table of ids and roles supplies the listing order, the role lookup and, through
 * the label, the list of accepted ids in the refusal of a wrong one.
 */
#include "key_ids.h"

#include <array>
#include <charconv>

#include "failure.h"

namespace rdhtool {
namespace {

constexpr std::array<KeyRole, 6> kKeys = {{
    {kUserSignatureKey, "user signature key"},
    {kUserCipherKey, "user cipher key"},
    {kNewUserCipherKey, "new user cipher key"},
    {kNewUserSignatureKey, "new user signature key"},
    {kBankSignatureKey, "bank signature key"},
    {kBankCipherKey, "bank cipher key"},
}};

}  // namespace

// The span refers to the static table, so callers may keep it for the whole run.
std::span<const KeyRole> AllKeys() noexcept { return kKeys; }

std::string_view KeyRoleName(LONG keyId) noexcept {
  for (const KeyRole& key : kKeys) {
    if (key.keyId == keyId) return key.role;
  }
  return {};
}

std::string KeyLabel(LONG keyId) {
  return std::to_string(keyId) + " (" + std::string(KeyRoleName(keyId)) + ")";
}

std::string StatusWord(long status) {
  switch (status) {
    case kStatusEmpty:
      return "empty";
    case kStatusInactive:
      return "inactive";
    case kStatusActive:
      return "active";
    default:
      return std::to_string(status);
  }
}

LONG ParseKeyId(std::string_view arg, std::initializer_list<LONG> allowed) {
  LONG keyId = 0;
  // from_chars skips no blanks and stops at the first character that is not a digit: "134x" gives
  // 134 with end at the "x", which the second test refuses. An empty argument or an overflow sets
  // error.
  const auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), keyId);
  bool accepted = error == std::errc() && end == arg.data() + arg.size();
  if (accepted) {
    accepted = false;
    for (const LONG id : allowed) accepted = accepted || id == keyId;
  }
  if (!accepted) {
    std::string list;
    for (const LONG id : allowed) {
      if (!list.empty()) list += ", ";
      list += KeyLabel(id);
    }
    throw UsageError("the key id must be one of " + list + ", not '" + std::string(arg) + "'");
  }
  return keyId;
}

}  // namespace rdhtool
