#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crypto/private_key_state.h"
#include "support/secret_array.h"
#include "support/wide_string.h"

namespace vmzim::crypto {

// Every key is an RSA-768 key: modulus, exponent, RSA input and output and
// signatures are 96-byte fixed-width numbers.
constexpr std::size_t kRsaBytes = 96;
using RsaBlock = std::array<std::uint8_t, kRsaBytes>;

// One key of the key set: n and, for a private key, d. Cleared when made
// and when destroyed, so key bytes never outlive the record; a moved-from
// record is cleared too.
struct RsaKeyRecord {
  std::int32_t status = KeyStatus::Empty;
  std::int32_t keyNumber = 0;
  std::int32_t keyVersion = 0;
  support::SecretArray<kRsaBytes> modulus;  // usable as an RsaBlock
  support::SecretArray<kRsaBytes> exponent;
  // What the private operation keeps for this key (factors, blinding pair):
  // a copied record starts without it, and assigning or clearing the record
  // forgets it.
  mutable PrivateKeyState privateState;

  RsaKeyRecord() = default;
  RsaKeyRecord(const RsaKeyRecord&) = default;
  RsaKeyRecord& operator=(const RsaKeyRecord&) = default;
  RsaKeyRecord(RsaKeyRecord&& other) noexcept : RsaKeyRecord(other) { other.Clear(); }
  RsaKeyRecord& operator=(RsaKeyRecord&& other) noexcept {
    if (this != &other) {
      *this = other;
      other.Clear();
    }
    return *this;
  }
  ~RsaKeyRecord() { Clear(); }

  void Clear() noexcept {
    status = KeyStatus::Empty;
    keyNumber = 0;
    keyVersion = 0;
    modulus.Clear();
    exponent.Clear();
    privateState.Forget();
  }
  bool IsEmpty() const noexcept { return status == KeyStatus::Empty; }

  void SetModulusHex(std::u16string_view text) noexcept;
  void SetExponentHex(std::u16string_view text) noexcept;
  // Always 192 upper-case characters.
  support::WideString GetModulusHex() const;
  support::WideString GetExponentHex() const;
};

}  // namespace vmzim::crypto
