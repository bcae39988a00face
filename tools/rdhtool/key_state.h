// How the tool names a key and its state in what it prints and asks.
#pragma once
#include <string>

#include "medium_client.h"

namespace rdhtool {

// "inactive, number 1, version 1, fingerprint 1A2B 3C4D 5E6F 7081", or "empty".
std::string KeyState(const KeyInfo& key);
// "key 129 (user signature key), number 1, version 1"
std::string KeyIdentity(const KeyInfo& key);

// True when any of the user keys 129, 134, 142 and 143 is not empty: only
// then is a native file bound to its passphrase.
bool HoldsUserKey(MediumClient& medium);

}  // namespace rdhtool
