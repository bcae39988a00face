// The PSID key file: a digest, then named entries, each value encrypted
// with a key taken from the file's key chain.
//
//   offset  width  content
//   0       20     RIPEMD-160 of every byte from offset 20 to the end
//   20      ...    entries, back to back: name field, "+", value field
//
//   field:  "@" + ten length characters + "@" + that many data bytes; the
//           length is leading spaces followed by decimal digits (ten spaces
//           stand for 0)
//
//   entry "PSID~SSBD|B~1"      plain, 60 bytes: the public salt S1
//   entry "PSID~SSBD|B~3"      encrypted; plaintext 20..39: the chain value R
//   entry "PSID~SSBD|B~2"      encrypted; plaintext 20..39: the check value
//   entry "PSID~RSAKEY|X~<n>"  encrypted; plaintext from 20: one HBCI key
//                              segment (n = 1, 2, ... without gaps)
//
// Entry names match by prefix, the first match in file order counting.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vmzim::keyfile {

namespace psid {

constexpr std::size_t kFileDigestBytes = 20;
constexpr std::size_t kEntriesOffset = kFileDigestBytes;

constexpr std::size_t kFieldHeaderBytes = 12;
constexpr std::size_t kFieldLengthChars = 10;
constexpr std::uint8_t kFieldMark = '@';
constexpr std::uint8_t kEntrySeparator = '+';

constexpr std::string_view kSaltEntry = "PSID~SSBD|B~1";
constexpr std::string_view kChainEntry = "PSID~SSBD|B~3";
constexpr std::string_view kCheckEntry = "PSID~SSBD|B~2";
constexpr std::string_view kKeyEntryPrefix = "PSID~RSAKEY|X~";  // followed by the decimal n
constexpr int kMaxKeyEntries = 98;

constexpr std::size_t kSaltBytes = 60;
// Every decrypted value begins with 20 bytes that are not interpreted.
constexpr std::size_t kUnreadPlainBytes = 20;
constexpr std::size_t kChainValueOffset = 20;  // R, and the check value likewise
constexpr std::size_t kChainValueBytes = 20;

// The key of a decrypted value's digest D: D[2..9] followed by D[11..18].
constexpr std::size_t kKeyFirstHalf = 2;
constexpr std::size_t kKeySecondHalf = 11;

constexpr std::size_t kMaxPathChars = 260;
constexpr std::size_t kMaxPassphraseChars = 256;
constexpr std::size_t kMaxUserNameChars = 260;
constexpr std::size_t kMaxKeyHexChars = 257;  // salt and ciphertext texts of a key

// The elements of a key segment, as (data element, group element).
struct ElementPosition {
  std::size_t d;
  std::size_t g;
};
constexpr ElementPosition kCountryCode{2, 1};
constexpr ElementPosition kBankCode{2, 2};
constexpr ElementPosition kUserId{2, 3};
constexpr ElementPosition kKeyType{2, 4};  // "S" signature, "V" cipher
constexpr ElementPosition kKeyNumber{2, 5};
constexpr ElementPosition kKeyVersion{2, 6};
constexpr ElementPosition kKeyOwner{3, 1};  // "S" the bank's, "U" the user's
constexpr ElementPosition kModulusSalt{4, 1};
constexpr ElementPosition kModulusCipher{4, 3};
constexpr ElementPosition kExponentSalt{5, 1};
constexpr ElementPosition kExponentCipher{5, 2};

constexpr char16_t kOwnerBank = u'S';
constexpr char16_t kOwnerUser = u'U';
constexpr char16_t kTypeSignature = u'S';
constexpr char16_t kTypeCipher = u'V';

}  // namespace psid

}  // namespace vmzim::keyfile
