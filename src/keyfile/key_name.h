// KeyName: an HBCI key name, country:bank:user:type:number:version, as the
// INI key files store it beside each key. In the bank code and the user ID
// each of ' + : ? @ is preceded by the escape character '?'.
#pragma once
#include <cstdint>

#include "keyfile/key_file.h"
#include "support/wide_string.h"

namespace vmzim::keyfile {

// The HBCI key types.
constexpr char kSignatureKeyType = 'S';
constexpr char kCipherKeyType = 'V';

// 'S' for the signature keys (129, 143, 145), 'V' for the cipher keys.
constexpr char KeyTypeOf(KeyId keyId) noexcept {
  return keyId == kUserSignatureKey || keyId == kNewUserSignatureKey || keyId == kBankSignatureKey
             ? kSignatureKeyType
             : kCipherKeyType;
}

struct KeyName {
  std::int32_t countryCode = 0;
  support::WideString bankCode;
  support::WideString userId;
  char keyType = 0;  // 0 for none
  std::int32_t keyNumber = 0;
  std::int32_t keyVersion = 0;
};

// The text form, e.g. 280:1234:A?:B:S:1:2. The bank code and user ID end at
// their first zero unit; a keyType of 0 adds no letter.
support::WideString FormatKeyName(const KeyName& name);

// Reads six ':'-separated tokens ('?' takes the next unit literally; a zero
// unit ends the text); missing or damaged parts read as 0 or null, text
// after the sixth token is ignored. Never fails but for memory.
KeyName ParseKeyName(const support::WideString& text);

}  // namespace vmzim::keyfile
