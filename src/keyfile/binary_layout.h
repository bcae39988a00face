// The foreign binary key file, tag-length-value records; numbers are
// big-endian, offsets within a record count from its tag byte.
//
//   offset  width  content
//   0       1      0xF1
//   1       2      L, the length of the record area
//   3       L      records: tag (1), length n (2), n bytes of value
//   3 + L   8      optional, not read
//
//   0xF4 contact data      3 country code (3), 6 bank code (8), 34 user ID
//                          (30), 96 communications service (1), 97 address
//                          (28), 125 address suffix (2, when the service is 1)
//   0xF3 user keys         5 key version, 6 cipher key number, 7 signature
//                          key number, 16 passphrase addition (8), 56 the
//                          first of two key blocks
//   key block              0 block length (2), 22 key type (0x19 signature),
//                          183 modulus (96), 279 E (2), 287 E bytes of the
//                          private-key block, encrypted
//   private-key block      10 0x01, 11 0x03, 16 offset of p (2), 18 bits of
//                          p (2), 20 offset of q (2), 22 bits of q (2)
//   0xF5 bank key          14 key version, 15 key number, 16 kind (0
//                          signature, 1 cipher), 17 bank user ID (30), 79
//                          modulus (96), 207 exponent (96)
#pragma once
#include <cstddef>
#include <cstdint>

namespace vmzim::keyfile {

namespace binary {

constexpr std::uint8_t kOuterTag = 0xF1;
constexpr std::size_t kFrameHeaderBytes = 3;
constexpr std::size_t kTrailerBytes = 8;
constexpr std::size_t kRecordHeaderBytes = 3;

constexpr std::uint8_t kContactTag = 0xF4;
constexpr std::uint8_t kUserKeysTag = 0xF3;
constexpr std::uint8_t kBankKeyTag = 0xF5;

// A text field: offset and width within its record.
struct TextField {
  std::size_t offset;
  std::size_t width;
};

namespace contact {
constexpr TextField kCountryCode{3, 3};
constexpr TextField kBankCode{6, 8};
constexpr TextField kUserId{34, 30};
constexpr std::size_t kService = 96;
constexpr TextField kAddress{97, 28};
constexpr TextField kAddressSuffix{125, 2};
constexpr std::uint8_t kServiceWithSuffix = 1;
}  // namespace contact

namespace user_keys {
constexpr std::size_t kKeyVersion = 5;
constexpr std::size_t kCipherKeyNumber = 6;
constexpr std::size_t kSignatureKeyNumber = 7;
constexpr TextField kPassphraseAddition{16, 8};
constexpr std::size_t kFirstKeyBlock = 56;
}  // namespace user_keys

namespace key_block {
constexpr std::size_t kLength = 0;
constexpr std::size_t kKeyType = 22;
constexpr std::uint8_t kSignatureKeyType = 0x19;
constexpr std::size_t kModulus = 183;
constexpr std::size_t kEncryptedLength = 279;
constexpr std::size_t kEncrypted = 287;
constexpr std::size_t kMaxEncryptedLength = 936;
}  // namespace key_block

namespace private_block {
constexpr std::size_t kCheckByte1 = 10;
constexpr std::size_t kCheckByte2 = 11;
constexpr std::uint8_t kCheckValue1 = 0x01;
constexpr std::uint8_t kCheckValue2 = 0x03;
constexpr std::size_t kPrimePOffset = 16;
constexpr std::size_t kPrimePBits = 18;
constexpr std::size_t kPrimeQOffset = 20;
constexpr std::size_t kPrimeQBits = 22;
constexpr std::size_t kHeaderBytes = 24;
}  // namespace private_block

namespace bank_key {
constexpr std::size_t kKeyVersion = 14;
constexpr std::size_t kKeyNumber = 15;
constexpr std::size_t kKind = 16;
constexpr std::uint8_t kSignatureKind = 0;
constexpr std::uint8_t kCipherKind = 1;
constexpr TextField kBankUserId{17, 30};
constexpr std::size_t kModulus = 79;
constexpr std::size_t kExponent = 207;
}  // namespace bank_key

constexpr std::size_t kMaxPathChars = 260;
constexpr std::size_t kMaxUserNameChars = 30;
constexpr std::size_t kMaxPassphraseChars = 255;

// The key derivation pads with 0xFF to at least 16 bytes and a multiple of 8.
constexpr std::uint8_t kDerivationPad = 0xFF;
constexpr std::size_t kDerivationMinimum = 16;

}  // namespace binary

}  // namespace vmzim::keyfile
