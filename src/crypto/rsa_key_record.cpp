/*
 * Converts the record's modulus and exponent between byte arrays and hex text. Each call passes
 * the array's own size, so 96 bytes correspond to 192 hex characters.
 */
#include "crypto/rsa_key_record.h"

#include "crypto/hex.h"

namespace vmzim::crypto {

void RsaKeyRecord::SetModulusHex(std::u16string_view text) noexcept {
  HexToBytes(text, modulus.data(), modulus.size());
}

void RsaKeyRecord::SetExponentHex(std::u16string_view text) noexcept {
  HexToBytes(text, exponent.data(), exponent.size());
}

support::WideString RsaKeyRecord::GetModulusHex() const {
  return BytesToHex(modulus.data(), modulus.size());
}

support::WideString RsaKeyRecord::GetExponentHex() const {
  return BytesToHex(exponent.data(), exponent.size());
}

}  // namespace vmzim::crypto
