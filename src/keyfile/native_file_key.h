// The key under which a native key file keeps its user keys' exponents,
// derived from the passphrase. A key file keeps this key, not the
// passphrase, for the operations that need it later.
#pragma once
#include <cstddef>

#include "crypto/triple_des.h"
#include "support/secret_array.h"
#include "support/wide_string.h"

namespace vmzim::keyfile {

// The longest passphrase a native key file takes, in characters.
constexpr std::size_t kMaxNativePassphrase = 256;

// The two-key triple-DES key of a native key file (K1 = bytes 0..7, K2 =
// bytes 8..15); zero until derived.
using NativeFileKey = support::SecretArray<crypto::kTripleDesKeyBytes>;

// The file key of a passphrase: RIPEMD-160 of its characters' low bytes,
// digest bytes 2..9 then 11..18, no parity set. E_INVALIDARG for a
// passphrase above kMaxNativePassphrase characters.
NativeFileKey DeriveNativeFileKey(const support::WideString& passphrase);

}  // namespace vmzim::keyfile
