// The records of a standard key file (standard_layout.h) as plain values,
// read from untrusted bytes and written back. Nothing here knows the
// passphrase: the private parts stay encrypted, the MAC is only carried.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "keyfile/standard_layout.h"

namespace vmzim::keyfile {

namespace standard_records {

using Bytes = std::vector<std::uint8_t>;

struct Header {
  std::uint16_t profile = standard_layout::kProfileRdh2;  // 2 or 10
  std::uint16_t version = 1;
  std::array<std::uint8_t, standard_layout::kSaltBytes> salt{};
  std::uint32_t iterations = standard_layout::kMinIterations;
};

// Numbers are big-endian here, as read (leading zero bytes kept).
struct UserKey {
  std::uint8_t type = standard_layout::kSignatureKeyType;
  std::uint16_t number = 0;
  std::uint16_t version = 0;
  Bytes exponent;
  Bytes modulus;
  Bytes privatePart;  // the ciphertext, in its natural byte order
};

// Texts without their padding (ISO 8859-1 bytes).
struct BankData {
  std::string country, bankCode, bankName, userId, customerId, systemId, host;
  std::uint8_t communicationType = standard_layout::kTcpIp;
  std::uint16_t signatureId = 0;
  std::uint8_t keyStatus = 0;
};

struct Account {
  BankData bank;
  std::vector<UserKey> userKeys;
};

struct BankKey {
  std::string country, bankCode, name;
  std::uint8_t type = standard_layout::kSignatureKeyType;
  std::uint16_t version = 0;
  std::uint16_t number = 0;
  Bytes modulus;
  Bytes exponent;
};

struct Image {
  Header header;
  std::vector<Account> accounts;
  std::vector<BankKey> bankKeys;
  std::string date;  // 14 digits
  Bytes mac;
};

// The image of a whole file, and in macData the bytes that its MAC covers
// (every record but the MAC, in file order). Throws Error(E_FAIL, 12) for
// anything that is not such a file: a record or number running past its
// end, a first record that is not a header of 26 or 28 bytes (an RDH-10
// header naming another profile than 10, an iteration count of 0 or above
// kMaxIterations), an unknown tag, a second header,
// date or MAC, a record after the MAC or none at all, a bank-data record of
// another length, a key type other than 0 and 1, bytes left over.
Image ParseImage(const std::uint8_t* data, std::size_t size, Bytes& macData);

// The bytes of the image's records without the MAC record, in the written
// order: header, accounts, bank keys, date. Texts are cut or padded to their
// widths.
Bytes SerializeWithoutMac(const Image& image);
// The record of a MAC.
Bytes SerializeMac(const Bytes& mac);

// Texts as HBCI4Java shows them: without leading and trailing spaces and
// control bytes.
std::string TrimmedText(const std::uint8_t* bytes, std::size_t width);

}  // namespace standard_records

}  // namespace vmzim::keyfile
