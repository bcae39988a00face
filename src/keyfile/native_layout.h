// The native key file: 2358 bytes, one contact, six key slots.
//
//   0     8  magic "VMRDH210"
//   8  1150  contact block:
//             8     1  Status, low 8 bits (read as signed 8-bit)
//             9     3  CountryCode          102   30  BankUserID
//            12    30  BankCode             132    2  CommunicationsService
//            42    30  UserID               134  512  CommunicationsAddress
//            72    30  CustomerID           646  512  CommunicationsAddressSuffix
//  1158   200  slot of key 129 (user signature)     \  the four user slots,
//  1358   200  slot of key 134 (user cipher)         | contiguous: 1158 to
//  1558   200  slot of key 143 (new user signature)  | 1957
//  1758   200  slot of key 142 (new user cipher)    /
//  1958   200  slot of key 145 (bank signature)
//  2158   200  slot of key 150 (bank cipher)
//
// A key slot:
//     0   1  status: 0 Empty, 7 Inactive, 16 Active
//     1   1  type letter, 'S' (signature keys) or 'V' (cipher keys)
//     2   3  keyNumber, ASCII decimal digits, zero-filled
//     5   3  keyVersion, likewise
//     8  96  modulus, big-endian
//   104  96  exponent; for the user keys, when not Empty, two-key triple
//            DES CBC under the file key with a zero IV (12 blocks)
//
// Texts are one byte per character (low 8 bits), zero-filled, without a
// terminator when they fill their field.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "facts/key_file_layouts.h"
#include "facts/parameters.h"
#include "keyfile/key_file.h"

namespace vmzim::keyfile {

namespace native_layout {

inline constexpr std::string_view kMagic = facts::kNativeMagic;
inline constexpr std::size_t kFileBytes = 2358;

inline constexpr std::size_t kStatusOffset = 8;
inline constexpr std::size_t kContactOffset = 8;
inline constexpr std::size_t kContactBytes = 1150;

struct TextField {
  ContactField field;
  std::size_t offset;  // from the start of the file
  std::size_t width;
};

inline constexpr TextField kTextFields[kContactFieldCount] = {
    {ContactField::CountryCode, 9, facts::NativeFieldWidth(u"CountryCode")},
    {ContactField::BankCode, 12, facts::NativeFieldWidth(u"BankCode")},
    {ContactField::UserID, 42, facts::NativeFieldWidth(u"UserID")},
    {ContactField::CustomerID, 72, facts::NativeFieldWidth(u"CustomerID")},
    {ContactField::BankUserID, 102, facts::NativeFieldWidth(u"BankUserID")},
    {ContactField::CommunicationsService, 132, facts::NativeFieldWidth(u"CommunicationsService")},
    {ContactField::CommunicationsAddress, 134, facts::NativeFieldWidth(u"CommunicationsAddress")},
    {ContactField::CommunicationsAddressSuffix, 646,
     facts::NativeFieldWidth(u"CommunicationsAddressSuffix")},
};

inline constexpr std::size_t kSlotBytes = 200;
inline constexpr std::size_t kUserSlotsOffset = 1158;
inline constexpr std::size_t kUserSlotCount = 4;
inline constexpr std::size_t kUserSlotsBytes = kUserSlotCount * kSlotBytes;

inline constexpr std::size_t kSlotStatus = 0;
inline constexpr std::size_t kSlotType = 1;
inline constexpr std::size_t kSlotKeyNumber = 2;
inline constexpr std::size_t kSlotKeyVersion = 5;
inline constexpr std::size_t kSlotNumberWidth = 3;
inline constexpr std::size_t kSlotModulus = 8;
inline constexpr std::size_t kSlotExponent = 104;

inline constexpr std::uint8_t kStoredEmpty = 0;
inline constexpr std::uint8_t kStoredInactive = 7;
inline constexpr std::uint8_t kStoredActive = 16;

// The slot of a key id (one of the six), from the start of the file.
constexpr std::size_t SlotOffset(KeyId keyId) noexcept {
  switch (keyId) {
    case kUserSignatureKey:
      return 1158;
    case kUserCipherKey:
      return 1358;
    case kNewUserSignatureKey:
      return 1558;
    case kNewUserCipherKey:
      return 1758;
    case kBankSignatureKey:
      return 1958;
    default:  // kBankCipherKey
      return 2158;
  }
}

static_assert(SlotOffset(kBankCipherKey) + kSlotBytes == kFileBytes);
static_assert(kContactOffset + kContactBytes == kUserSlotsOffset);

}  // namespace native_layout

}  // namespace vmzim::keyfile
