/*
 * Derives the keys of a standard key file from its passphrase, computes and compares its MAC, and
 * encrypts and decrypts the private parts of its user keys. DeriveFileKeys turns header and
 * passphrase into a FileKeys value, which the other operations take as input; DeriveNewFileKeys
 * does the same under a fresh salt. SealPrivatePart and OpenPrivatePart are inverses and must
 * agree on the order and encoding of seven numbers. No state is kept between calls.
 */
#include "keyfile/standard_protection.h"

#include <algorithm>
#include <span>

#include "crypto/rsa_crt_parts.h"
#include "support/errors.h"
#include "support/secret_buffer.h"
#include "support/wipe.h"

namespace vmzim::keyfile {

namespace standard_protection {
namespace {

using standard_records::Bytes;

// Every profile other than RDH-10 gets SHA-1; the profile is not validated here.
crypto::KeyedDigest DigestOfProfile(std::uint16_t profile) noexcept {
  return profile == standard_layout::kProfileRdh10 ? crypto::KeyedDigest::Sha256
                                                   : crypto::KeyedDigest::Sha1;
}

// The plaintext's numbers: a 2-byte little-endian length, then the bytes
// least significant first, without leading zero bytes.
void AppendNumber(support::SecretBuffer& out,
                  std::span<const std::uint8_t, crypto::kRsaBytes> number) {
  // For a number ending in 12 34 with zeros before it, the length is 2 and the field reads 02 00
  // 34 12. A full 96-byte number starts with 60 00, and zero becomes a bare length of 0.
  std::size_t first = 0;
  while (first < number.size() && number[first] == 0) ++first;
  const std::size_t length = number.size() - first;
  support::SecretBuffer field(2 + length);
  field[0] = static_cast<std::uint8_t>(length & 0xFF);
  field[1] = static_cast<std::uint8_t>(length >> 8);
  for (std::size_t i = 0; i < length; ++i) field[2 + i] = number[number.size() - 1 - i];
  out.Append(field.data(), field.size());
}

// Reads the number at offset into a 96-byte block, big-endian; false when it
// runs past the end or does not fit the block.
bool ReadNumber(const support::SecretBuffer& plain, std::size_t& offset,
                std::span<std::uint8_t, crypto::kRsaBytes> number) {
  // The offset never exceeds the size, because it advances only after a check; the subtraction
  // therefore cannot wrap around.
  if (plain.size() - offset < 2) return false;
  const std::size_t length = plain[offset] | (plain[offset + 1] << 8);
  offset += 2;
  // Compared with the bytes that remain, so a length field pointing past the end is refused before
  // anything is read.
  if (length > plain.size() - offset) return false;
  std::fill(number.begin(), number.end(), std::uint8_t{0});
  // The first byte is the least significant and goes to index 95. Bytes from the 97th on are the
  // high end of the number and are accepted only as zeros, so padded numbers from other writers
  // still load.
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t byte = plain[offset + i];
    if (i >= crypto::kRsaBytes) {
      if (byte != 0) return false;
      continue;
    }
    number[crypto::kRsaBytes - 1 - i] = byte;
  }
  offset += length;
  return true;
}

}  // namespace

FileKeys DeriveFileKeys(const standard_records::Header& header,
                        const support::WideString& passphrase) {
  // One byte per character, held in a buffer for secrets. The span passed on only refers to it, so
  // it must live until the derivation is done.
  const support::SecretBuffer bytes = support::NarrowLowBytesSecret(passphrase);
  return DeriveFileKeys(header, std::span<const std::uint8_t>(bytes.data(), bytes.size()));
}

FileKeys DeriveFileKeys(const standard_records::Header& header,
                        std::span<const std::uint8_t> passphraseBytes) {
  FileKeys keys;
  keys.digest = DigestOfProfile(header.profile);
  // The cipher key and the MAC key are the first 24 and the first
  // MacBytes() bytes of one derivation (PBKDF2's output of a shorter length
  // is a prefix of the longer one), so one derivation gives both.
  support::SecretArray<kMaxMacBytes> derived;
  // The longer of the two needs: SHA-1 takes max(24, 20) = 24 bytes, SHA-256 max(24, 32) = 32.
  const std::size_t length = std::max(keys.cipherKey.size(), keys.MacBytes());
  if (!crypto::DerivePbkdf2(keys.digest, passphraseBytes, header.salt, header.iterations,
                            std::span(derived.data(), length))) {
    support::ThrowHresult(E_FAIL);
  }
  std::copy_n(derived.begin(), keys.cipherKey.size(), keys.cipherKey.begin());
  std::copy_n(derived.begin(), keys.MacBytes(), keys.macKey.begin());
  return keys;
}

NewFileKeys DeriveNewFileKeys(std::uint16_t profile, std::uint32_t iterations,
                              const support::WideString& passphrase,
                              platform::RandomSource& random) {
  const support::SecretBuffer bytes = support::NarrowLowBytesSecret(passphrase);
  return DeriveNewFileKeys(profile, iterations,
                           std::span<const std::uint8_t>(bytes.data(), bytes.size()), random);
}

NewFileKeys DeriveNewFileKeys(std::uint16_t profile, std::uint32_t iterations,
                              std::span<const std::uint8_t> passphraseBytes,
                              platform::RandomSource& random) {
  NewFileKeys made;
  made.header.profile = profile;
  made.header.iterations = iterations;
  // The salt must be in place before the derivation below reads it from the header. A failing
  // random source ends the call, so no keys are made under an unfilled salt.
  if (!random.Fill(made.header.salt.data(), made.header.salt.size())) {
    support::ThrowHresult(E_FAIL);
  }
  made.keys = DeriveFileKeys(made.header, passphraseBytes);
  return made;
}

Bytes ComputeMac(const FileKeys& keys, const Bytes& data) {
  // The size is set beforehand because the HMAC is written into this buffer; it also fixes how
  // much of macKey is used.
  Bytes mac(keys.MacBytes());
  if (!crypto::ComputeHmac(keys.digest, std::span(keys.macKey.data(), keys.MacBytes()), data,
                           mac)) {
    support::ThrowHresult(E_FAIL);
  }
  return mac;
}

bool MacMatches(const FileKeys& keys, const Bytes& data, const Bytes& mac) {
  const Bytes expected = ComputeMac(keys, data);
  if (mac.size() != expected.size()) return false;
  // Collects the differences of all bytes instead of stopping at the first, so the time taken does
  // not show how many leading bytes agree.
  std::uint8_t difference = 0;
  for (std::size_t i = 0; i < mac.size(); ++i) difference |= mac[i] ^ expected[i];
  return difference == 0;
}

bool OpenPrivatePart(const FileKeys& keys, const Bytes& privatePart, crypto::RsaKeyRecord& record) {
  // Cleared first, so that a part that fails to decrypt or parse leaves no earlier exponent in the
  // record.
  record.exponent.Clear();
  support::SecretBuffer plain;
  // A wrong key usually shows up as bad padding, but padding can look right by chance. The checks
  // on the numbers below catch that case.
  if (!crypto::DecryptTripleDesPadded(keys.cipherKey, privatePart, plain)) return false;
  support::SecretArray<crypto::kRsaBytes> modulus;
  crypto::RsaCrtParts parts;
  std::size_t offset = 0;
  for (support::SecretArray<crypto::kRsaBytes>* number :
       {&modulus, &parts.p, &parts.q, &parts.dP, &parts.dQ, &parts.ap, &parts.aq}) {
    if (!ReadNumber(plain, offset, *number)) return false;
  }
  // The numbers must use up the plaintext exactly, and the encrypted modulus must equal the one
  // stored openly beside it. This ties the private part to its public key.
  if (offset != plain.size() || modulus != record.modulus) return false;
  // The file holds CRT parts but the record holds a private exponent, so it is worked out from
  // them; this can fail too.
  return crypto::PrivateExponentOfCrtParts(record.modulus, parts, record.exponent);
}

Bytes SealPrivatePart(const FileKeys& keys, const crypto::RsaKeyRecord& record) {
  crypto::RsaCrtParts parts;
  // The reverse step: the CRT parts are recomputed from modulus and exponent. A record that yields
  // none, because it is no RSA key, stops the whole write with E_FAIL.
  if (!crypto::CrtPartsOfPrivateKey(record.modulus, record.exponent, parts))
    support::ThrowHresult(E_FAIL);
  support::SecretBuffer plain;
  using Number = const support::SecretArray<crypto::kRsaBytes>*;
  // Must stay in the order in which OpenPrivatePart reads them, as the numbers carry a length but
  // no name.
  const Number numbers[] = {&record.modulus, &parts.p,  &parts.q, &parts.dP,
                            &parts.dQ,       &parts.ap, &parts.aq};
  for (const Number number : numbers) AppendNumber(plain, *number);
  Bytes sealed;
  if (!crypto::EncryptTripleDesPadded(keys.cipherKey, std::span(plain.data(), plain.size()),
                                      sealed)) {
    support::ThrowHresult(E_FAIL);
  }
  return sealed;
}

}  // namespace standard_protection

}  // namespace vmzim::keyfile
