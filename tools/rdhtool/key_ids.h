// The six keys of a contact as the tool names them, and the key statuses.
#pragma once
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "vmzimrdh.h"

namespace rdhtool {

// The key ids and statuses of the interface.
using enum vmzim::KeyId;

inline constexpr long kStatusEmpty = vmzim::KeyStatus::Empty;
inline constexpr long kStatusInactive = vmzim::KeyStatus::Inactive;
inline constexpr long kStatusActive = vmzim::KeyStatus::Active;

struct KeyRole {
  LONG keyId;
  std::string_view role;  // "user signature key"
};

// The six keys in the order the tool lists them: 129, 134, 142, 143, 145, 150.
std::span<const KeyRole> AllKeys() noexcept;
// The role of a key id; empty for an unknown id.
std::string_view KeyRoleName(LONG keyId) noexcept;
// "129 (user signature key)"
std::string KeyLabel(LONG keyId);

// "empty", "inactive", "active", or the number a layout stored.
std::string StatusWord(long status);

// The key id in arg ("134"), which must be one of allowed; throws UsageError
// naming the accepted ids otherwise.
LONG ParseKeyId(std::string_view arg, std::initializer_list<LONG> allowed);

}  // namespace rdhtool
