// The standard RDH key file of the German banking industry (the RDH-2 and
// RDH-10 key file that most home-banking programs share). A sequence of
// records, each a 2-byte tag and a 2-byte length, both little-endian, then
// its data; written in the order header, accounts, bank keys, date, MAC.
// Numbers are a 2-byte little-endian length and their bytes, least
// significant first; texts are ISO 8859-1, padded with spaces.
//
//   header    4E56  26 bytes (RDH-2): version 2, salt 20, iterations 4
//                   28 bytes (RDH-10): profile 2 (10), then as RDH-2
//   account   564B  one per contact: a bank-data record, then user keys
//     bank data 444B  237 bytes, see kBankData below
//     user key  4553  0x02, type 1 (0 signature, 1 cipher), number 2,
//                     version 2, exponent, modulus, private part (its
//                     bytes stored in reverse order)
//   bank key  53D6  country 3, bank code 30, 0x02, type 1, version 2,
//                   number 2, key name 30, modulus, exponent
//   date      4452  14 ASCII digits yyyyMMddHHmmss
//   MAC       444D  HMAC over the bytes of every other record in file order
//
// The private part is three-key triple DES CBC with a zero IV and PKCS#5
// padding under 24 bytes of PBKDF2 over the passphrase with the header's
// salt and iterations; its plaintext holds the numbers n, p, q, dP, dQ, Ap
// and Aq. The MAC key is the same derivation cut to the digest's length:
// HMAC-SHA1 for the RDH-2 header, HMAC-SHA256 for the RDH-10 header.
#pragma once
#include <cstddef>
#include <cstdint>

#include "facts/key_file_layouts.h"

namespace vmzim::keyfile {

namespace standard_layout {

inline constexpr std::uint16_t kHeaderTag = facts::kStandardHeaderTag;
inline constexpr std::uint16_t kAccountTag = 0x564B;
inline constexpr std::uint16_t kBankDataTag = 0x444B;
inline constexpr std::uint16_t kUserKeyTag = 0x4553;
inline constexpr std::uint16_t kBankKeyTag = 0x53D6;
inline constexpr std::uint16_t kDateTag = 0x4452;
inline constexpr std::uint16_t kMacTag = 0x4D44;

inline constexpr std::size_t kRecordHeadBytes = 4;
inline constexpr std::size_t kRdh2HeaderBytes = facts::kStandardRdh2HeaderBytes;
inline constexpr std::size_t kRdh10HeaderBytes = facts::kStandardRdh10HeaderBytes;
inline constexpr std::size_t kSaltBytes = 20;
inline constexpr std::size_t kDateBytes = 14;
// The mark before every key's type byte.
inline constexpr std::uint8_t kKeyMark = 0x02;
inline constexpr std::uint8_t kSignatureKeyType = 0;
inline constexpr std::uint8_t kCipherKeyType = 1;
// The communication type of TCP/IP, the only one written.
inline constexpr std::uint8_t kTcpIp = 2;

// The profiles a header names.
inline constexpr std::uint16_t kProfileRdh2 = 2;
inline constexpr std::uint16_t kProfileRdh10 = 10;
// HBCI4Java's iteration count, the least written.
inline constexpr std::uint32_t kMinIterations = 10000;
// The most iterations a file may ask for: a hostile count of 2^32 - 1 would
// hold an authentication for hours.
inline constexpr std::uint32_t kMaxIterations = 1000000;

// The bank-data record: offsets and widths of its fields.
struct TextSpan {
  std::size_t offset;
  std::size_t width;
};
namespace bank_data {
inline constexpr std::size_t kBytes = 237;
inline constexpr TextSpan kCountry{0, 3};
inline constexpr TextSpan kBankCode{3, 30};
inline constexpr TextSpan kBankName{33, 60};
inline constexpr TextSpan kUserId{93, 30};
inline constexpr TextSpan kCustomerId{123, 30};
inline constexpr TextSpan kSystemId{153, 30};
inline constexpr std::size_t kCommunicationType = 183;
inline constexpr TextSpan kHost{184, 50};
inline constexpr std::size_t kSignatureId = 234;
inline constexpr std::size_t kKeyStatus = 236;
// Key-status flags: the user keys are not yet sent to the bank; the bank's
// keys are checked.
inline constexpr std::uint8_t kUserKeysUnsent = 0x01;
inline constexpr std::uint8_t kBankKeysChecked = 0x04;
}  // namespace bank_data

// The fixed part of a bank-key record before its modulus.
namespace bank_key {
inline constexpr TextSpan kCountry{0, 3};
inline constexpr TextSpan kBankCode{3, 30};
inline constexpr std::size_t kMark = 33;
inline constexpr std::size_t kType = 34;
inline constexpr std::size_t kVersion = 35;
inline constexpr std::size_t kNumber = 37;
inline constexpr TextSpan kName{39, 30};
inline constexpr std::size_t kModulus = 69;
}  // namespace bank_key

// The fixed part of a user-key record before its exponent.
namespace user_key {
inline constexpr std::size_t kMark = 0;
inline constexpr std::size_t kType = 1;
inline constexpr std::size_t kNumber = 2;
inline constexpr std::size_t kVersion = 4;
inline constexpr std::size_t kExponent = 6;
}  // namespace user_key

}  // namespace standard_layout

}  // namespace vmzim::keyfile
