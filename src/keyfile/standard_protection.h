// The passphrase protection of a standard key file (standard_layout.h): the
// keys derived from the passphrase, the MAC, and the private parts of the
// user's keys sealed and opened.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "crypto/keyed_digest.h"
#include "crypto/rsa_key_record.h"
#include "crypto/triple_des_padded.h"
#include "keyfile/standard_records.h"
#include "platform/random_source.h"
#include "support/secret_array.h"
#include "support/wide_string.h"

namespace vmzim::keyfile {

namespace standard_protection {

constexpr std::size_t kMaxMacBytes = 32;

// The keys of one passphrase under one header.
struct FileKeys {
  crypto::KeyedDigest digest = crypto::KeyedDigest::Sha1;
  support::SecretArray<crypto::kThreeKeyTripleDesBytes> cipherKey;
  support::SecretArray<kMaxMacBytes> macKey;  // the first MacBytes() bytes
  std::size_t MacBytes() const noexcept { return crypto::KeyedDigestBytes(digest); }
};

// The keys of passphrase (one ISO 8859-1 byte per character) under the
// header's salt and iteration count: SHA-1 for profile 2, SHA-256 for 10.
// Throws E_FAIL when the library fails.
FileKeys DeriveFileKeys(const standard_records::Header& header,
                        const support::WideString& passphrase);
// The same from the passphrase's bytes (one byte per character).
FileKeys DeriveFileKeys(const standard_records::Header& header,
                        std::span<const std::uint8_t> passphraseBytes);

// A fresh header of profile (salt from random, the iteration count)
// with the keys of passphrase under it: what a new standard file is written
// with. Throws E_FAIL when the random source or the library fails.
struct NewFileKeys {
  standard_records::Header header;
  FileKeys keys;
};
NewFileKeys DeriveNewFileKeys(std::uint16_t profile, std::uint32_t iterations,
                              const support::WideString& passphrase,
                              platform::RandomSource& random);
NewFileKeys DeriveNewFileKeys(std::uint16_t profile, std::uint32_t iterations,
                              std::span<const std::uint8_t> passphraseBytes,
                              platform::RandomSource& random);

// The MAC of data under the keys. Throws E_FAIL when the library fails.
standard_records::Bytes ComputeMac(const FileKeys& keys, const standard_records::Bytes& data);
// True when mac is the MAC of data, compared in constant time.
bool MacMatches(const FileKeys& keys, const standard_records::Bytes& data,
                const standard_records::Bytes& mac);

// The private exponent d of a user key from its private part, into
// record.exponent. False (record.exponent zero) when the part does not
// decrypt under the keys or its values do not make one RSA key with the
// key's modulus: a wrong passphrase nearly always, or a damaged part.
bool OpenPrivatePart(const FileKeys& keys, const standard_records::Bytes& privatePart,
                     crypto::RsaKeyRecord& record);

// The private part of a user key (n = record.modulus, d = record.exponent),
// with its primes recovered from them. Throws E_FAIL when (n, d) is no RSA
// key for e = 65537 or the library fails.
standard_records::Bytes SealPrivatePart(const FileKeys& keys, const crypto::RsaKeyRecord& record);

}  // namespace standard_protection

}  // namespace vmzim::keyfile
