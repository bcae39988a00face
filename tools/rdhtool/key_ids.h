// The six keys of a contact as the tool names them, and the key statuses.
#pragma once
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "vmzimrdh.h"

namespace rdhtool {

inline constexpr LONG kUserSignatureKey = 129;
inline constexpr LONG kUserCipherKey = 134;
inline constexpr LONG kNewUserCipherKey = 142;
inline constexpr LONG kNewUserSignatureKey = 143;
inline constexpr LONG kBankSignatureKey = 145;
inline constexpr LONG kBankCipherKey = 150;

inline constexpr long kStatusEmpty = 8;
inline constexpr long kStatusInactive = 7;
inline constexpr long kStatusActive = 16;

struct KeyRole {
  LONG keyId;
  std::string_view role;  // "user signature key"
};

// The six keys in the order the tool lists them: 129, 134, 142, 143, 145, 150.
std::span<const KeyRole> AllKeys() noexcept;
// The role of a key id; empty for an unknown id.
std::string_view KeyRoleName(LONG keyId) noexcept;

// "empty", "inactive", "active", or the number a layout stored.
std::string StatusWord(long status);

// The key id in arg ("134"), which must be one of allowed; throws UsageError
// naming the accepted ids otherwise.
LONG ParseKeyId(std::string_view arg, std::initializer_list<LONG> allowed);

}  // namespace rdhtool
