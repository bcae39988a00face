#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/wide_string.h"
#include "support/wipe.h"

// Every key is an RSA-768 key: modulus, exponent, RSA input and output and
// signatures are 96-byte fixed-width numbers.
constexpr std::size_t kRsaBytes = 96;
using RsaBlock = std::array<std::uint8_t, kRsaBytes>;

// The values of RsaKeyRecord::status.
namespace KeyStatus {
constexpr std::int32_t Empty = 8;
constexpr std::int32_t Inactive = 7;
constexpr std::int32_t Active = 16;
}  // namespace KeyStatus

// One key of the key set: n and, for a private key, d. Cleared when made
// and when destroyed, so key bytes never outlive the record.
struct RsaKeyRecord {
  std::int32_t status = KeyStatus::Empty;
  std::int32_t keyNumber = 0;
  std::int32_t keyVersion = 0;
  RsaBlock modulus{};
  RsaBlock exponent{};

  RsaKeyRecord() = default;
  RsaKeyRecord(const RsaKeyRecord&) = default;
  RsaKeyRecord& operator=(const RsaKeyRecord&) = default;
  ~RsaKeyRecord() { Clear(); }

  void Clear() noexcept {
    status = KeyStatus::Empty;
    keyNumber = 0;
    keyVersion = 0;
    Wipe(modulus);
    Wipe(exponent);
  }
  bool IsEmpty() const noexcept { return status == KeyStatus::Empty; }

  void SetModulusHex(std::u16string_view text) noexcept;
  void SetExponentHex(std::u16string_view text) noexcept;
  // Always 192 upper-case characters.
  WideString GetModulusHex() const;
  WideString GetExponentHex() const;
};
