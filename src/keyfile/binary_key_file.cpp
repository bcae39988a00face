#include "keyfile/binary_key_file.h"

#include <array>
#include <cstring>
#include <string>

#include "crypto/des_parity.h"
#include "crypto/mdc2.h"
#include "crypto/rsa.h"
#include "crypto/triple_des.h"
#include "keyfile/binary_layout.h"
#include "keyfile/checked_bytes.h"
#include "keyfile/file_io.h"
#include "support/errors.h"
#include "support/secret_array.h"

namespace vmzim::keyfile {

namespace {

constexpr std::uint8_t kZeroIv[crypto::kDesBlockBytes] = {};

// The two-key triple-DES key of the private-key blocks.
using PrivateBlockKey = support::SecretArray<crypto::kTripleDesKeyBytes>;

// K from a text T and the passphrase addition A: T + A padded with 0xFF to
// at least 16 bytes and a multiple of 8 (at least one pad byte, the last
// one replaced by the pad count), hashed with MDC-2, each half given odd
// parity.
void DeriveKey(const support::SecretBuffer& text, const std::uint8_t* addition,
               std::size_t additionLength, PrivateBlockKey& key) {
  support::SecretBuffer material(text.size() + additionLength + crypto::kDesBlockBytes +
                                 binary::kDerivationMinimum);
  std::size_t length = 0;
  if (!text.empty()) std::memcpy(material.data(), text.data(), text.size());
  length += text.size();
  if (additionLength != 0) std::memcpy(material.data() + length, addition, additionLength);
  length += additionLength;
  std::size_t padCount = 0;
  do {
    material[length++] = binary::kDerivationPad;
    ++padCount;
  } while (length < binary::kDerivationMinimum || length % crypto::kDesBlockBytes != 0);
  material[length - 1] = static_cast<std::uint8_t>(padCount);

  key = crypto::Mdc2(material.data(), length);
  crypto::SetOddParity(key.data());
  crypto::SetOddParity(key.data() + 8);
}

}  // namespace

void BinaryKeyFile::LoadLayout(const support::WideString& userName,
                               const support::WideString& passphrase) {
  if (FilePath().Length() > binary::kMaxPathChars ||
      userName.Length() > binary::kMaxUserNameChars ||
      passphrase.Length() > binary::kMaxPassphraseChars) {
    support::ThrowHresult(E_INVALIDARG);
  }
  content_ = ReadWholeFile(File());
  CheckFrame();
  ReadContactData();
  ReadUserKeys(passphrase);
  ReadBankKeys();
}

// Byte 0 is the outer tag and the file is L + 3 or L + 11 bytes long.
void BinaryKeyFile::CheckFrame() {
  const CheckedBytes bytes(content_.data(), content_.size());
  if (content_.size() < binary::kFrameHeaderBytes || content_[0] != binary::kOuterTag) {
    support::ThrowDamagedFile();
  }
  const std::size_t areaEnd = binary::kFrameHeaderBytes + bytes.BigEndian16(0, 1);
  if (content_.size() != areaEnd && content_.size() != areaEnd + binary::kTrailerBytes) {
    support::ThrowDamagedFile();
  }
  recordAreaEnd_ = areaEnd;
}

// The record at position, leaving position at the next one; false at the
// end of the record area. A record whose header or value runs past the end
// of the file is damaged.
bool BinaryKeyFile::NextRecord(std::size_t& position, Record& record) const {
  if (position >= recordAreaEnd_) return false;
  const CheckedBytes bytes(content_.data(), content_.size());
  const std::size_t valueLength = bytes.BigEndian16(position, 1);
  bytes.Range(position, binary::kRecordHeaderBytes, valueLength);
  record.offset = position;
  record.tag = content_[position];
  position += binary::kRecordHeaderBytes + valueLength;
  return true;
}

bool BinaryKeyFile::FindRecord(std::uint8_t tag, Record& record) const {
  std::size_t position = binary::kFrameHeaderBytes;
  while (NextRecord(position, record)) {
    if (record.tag == tag) return true;
  }
  return false;
}

// A text field: each byte widened, trailing spaces and zeros and leading
// spaces removed; null when nothing is left.
support::WideString BinaryKeyFile::ReadText(std::size_t record, std::size_t offset,
                                            std::size_t width) const {
  const CheckedBytes bytes(content_.data(), content_.size());
  support::WideString text = support::WidenLatin1(
      reinterpret_cast<const char*>(bytes.Range(record, offset, width)), width);
  text.TrimTrailing();
  text.TrimLeading();
  if (text.IsEmpty()) return support::WideString();
  return text;
}

void BinaryKeyFile::ReadContactData() {
  Record record;
  if (!FindRecord(binary::kContactTag, record)) return;
  namespace contact = binary::contact;
  auto text = [&](binary::TextField field) {
    return ReadText(record.offset, field.offset, field.width);
  };
  const CheckedBytes bytes(content_.data(), content_.size());
  PutCountryCode(text(contact::kCountryCode), false);
  PutBankCode(text(contact::kBankCode), false);
  PutUserID(text(contact::kUserId), false);
  const std::uint8_t service = bytes.Byte(record.offset, contact::kService);
  PutCommunicationsService(support::WidenLatin1(std::to_string(service)), false);
  PutCommunicationsAddress(text(contact::kAddress), false);
  if (service == contact::kServiceWithSuffix) {
    PutCommunicationsAddressSuffix(text(contact::kAddressSuffix), false);
  }
}

// The two user keys: the key derived from the passphrase, or else from
// "&&" + passphrase + "**", must decrypt the first private-key block to its
// check bytes; both blocks are then decrypted with it and d computed from
// their primes.
void BinaryKeyFile::ReadUserKeys(const support::WideString& passphrase) {
  Record record;
  if (!FindRecord(binary::kUserKeysTag, record))
    support::ThrowMessage(E_FAIL, support::MessageId::NoUserCipherKey);
  namespace user_keys = binary::user_keys;
  const CheckedBytes bytes(content_.data(), content_.size());
  const std::uint8_t* addition = bytes.Range(record.offset, user_keys::kPassphraseAddition.offset,
                                             user_keys::kPassphraseAddition.width);
  std::size_t additionLength = user_keys::kPassphraseAddition.width;
  while (additionLength > 0 &&
         (addition[additionLength - 1] == ' ' || addition[additionLength - 1] == '\0')) {
    --additionLength;
  }

  const KeyBlock first = ParseKeyBlock(record.offset + user_keys::kFirstKeyBlock);
  PrivateBlockKey key;
  const support::SecretBuffer narrowPassphrase = support::NarrowLowBytesSecret(passphrase);
  DeriveKey(narrowPassphrase, addition, additionLength, key);
  if (!FitsPrivateBlock(key.data(), first)) {
    support::SecretBuffer wrapped("&&", 2);
    wrapped.Append(narrowPassphrase.data(), narrowPassphrase.size());
    wrapped.Append("**", 2);
    DeriveKey(wrapped, addition, additionLength, key);
    if (!FitsPrivateBlock(key.data(), first)) support::ThrowWrongPassphrase();
  }

  const KeyBlock second = ParseKeyBlock(first.start + first.length);
  const support::SecretBuffer firstPrivate = DecryptPrivateBlock(key.data(), first);
  const support::SecretBuffer secondPrivate = DecryptPrivateBlock(key.data(), second);
  StoreUserKey(first, firstPrivate, record.offset);
  StoreUserKey(second, secondPrivate, record.offset);
}

// The fixed part of a key block and its encrypted private-key block E, all
// inside the file. E above 936 is Error(E_FAIL, 9); an E that is no
// positive multiple of 8 or too short for the private-key header is
// damaged.
BinaryKeyFile::KeyBlock BinaryKeyFile::ParseKeyBlock(std::size_t start) const {
  namespace key_block = binary::key_block;
  const CheckedBytes bytes(content_.data(), content_.size());
  KeyBlock block;
  block.start = start;
  block.length = bytes.BigEndian16(start, key_block::kLength);
  block.keyType = bytes.Byte(start, key_block::kKeyType);
  bytes.Range(start, key_block::kModulus, crypto::kRsaBytes);
  block.encryptedLength = bytes.BigEndian16(start, key_block::kEncryptedLength);
  if (block.encryptedLength > key_block::kMaxEncryptedLength) {
    support::ThrowMessage(E_FAIL, support::MessageId::UnsupportedFile);
  }
  if (block.encryptedLength % crypto::kDesBlockBytes != 0 ||
      block.encryptedLength < binary::private_block::kHeaderBytes) {
    support::ThrowDamagedFile();
  }
  bytes.Range(start, key_block::kEncrypted, block.encryptedLength);
  return block;
}

// A decrypted copy of the block's E bytes (zero IV); the file stays as read.
support::SecretBuffer BinaryKeyFile::DecryptPrivateBlock(const std::uint8_t* key,
                                                         const KeyBlock& block) const {
  support::SecretBuffer plain(content_.data() + block.start + binary::key_block::kEncrypted,
                              block.encryptedLength);
  crypto::DecryptAndStripPadding(key, kZeroIv, plain.data(), plain.size());
  return plain;
}

bool BinaryKeyFile::FitsPrivateBlock(const std::uint8_t* key, const KeyBlock& block) const {
  const support::SecretBuffer plain = DecryptPrivateBlock(key, block);
  return plain[binary::private_block::kCheckByte1] == binary::private_block::kCheckValue1 &&
         plain[binary::private_block::kCheckByte2] == binary::private_block::kCheckValue2;
}

// The key of one block, d computed from the primes of its decrypted
// private-key block; stored as the signature key for key type 0x19, else
// as the cipher key. A prime outside the block or above 96 bytes is
// damaged.
void BinaryKeyFile::StoreUserKey(const KeyBlock& block, const support::SecretBuffer& privateBlock,
                                 std::size_t userKeys) {
  namespace private_block = binary::private_block;
  const CheckedBytes plain(privateBlock.data(), privateBlock.size());
  auto prime = [&](std::size_t offsetField, std::size_t bitsField) {
    const std::size_t offset = plain.BigEndian16(0, offsetField);
    const std::size_t length = plain.BigEndian16(0, bitsField) / 8;
    if (length > crypto::kRsaBytes) support::ThrowDamagedFile();
    support::SecretBuffer aligned(crypto::kRsaBytes);
    const std::uint8_t* from = plain.Range(offset, 0, length);
    if (length != 0) std::memcpy(aligned.data() + crypto::kRsaBytes - length, from, length);
    return aligned;
  };
  const support::SecretBuffer p = prime(private_block::kPrimePOffset, private_block::kPrimePBits);
  const support::SecretBuffer q = prime(private_block::kPrimeQOffset, private_block::kPrimeQBits);

  const CheckedBytes bytes(content_.data(), content_.size());
  const bool signatureKey = block.keyType == binary::key_block::kSignatureKeyType;
  crypto::RsaKeyRecord record;
  record.status = KeyStatus::Active;
  record.keyVersion = bytes.Byte(userKeys, binary::user_keys::kKeyVersion);
  record.keyNumber = bytes.Byte(userKeys, signatureKey ? binary::user_keys::kSignatureKeyNumber
                                                       : binary::user_keys::kCipherKeyNumber);
  std::memcpy(record.modulus.data(),
              bytes.Range(block.start, binary::key_block::kModulus, crypto::kRsaBytes),
              crypto::kRsaBytes);
  crypto::ComputePrivateExponent(p.data(), q.data(), crypto::kRsaBytes, record.exponent.data(),
                                 crypto::kRsaBytes);
  PutKey(record, signatureKey ? kUserSignatureKey : kUserCipherKey, false);
}

// Every bank key record sets the bank user ID; kind 0 gives key 145, kind 1
// key 150, any other kind is skipped.
void BinaryKeyFile::ReadBankKeys() {
  namespace bank_key = binary::bank_key;
  const CheckedBytes bytes(content_.data(), content_.size());
  bool found = false;
  std::size_t position = binary::kFrameHeaderBytes;
  Record record;
  while (NextRecord(position, record)) {
    if (record.tag != binary::kBankKeyTag) continue;
    found = true;
    PutBankUserID(
        ReadText(record.offset, bank_key::kBankUserId.offset, bank_key::kBankUserId.width), false);
    const std::uint8_t kind = bytes.Byte(record.offset, bank_key::kKind);
    if (kind != bank_key::kSignatureKind && kind != bank_key::kCipherKind) continue;
    crypto::RsaKeyRecord key;
    key.status = KeyStatus::Active;
    key.keyVersion = bytes.Byte(record.offset, bank_key::kKeyVersion);
    key.keyNumber = bytes.Byte(record.offset, bank_key::kKeyNumber);
    std::memcpy(key.modulus.data(),
                bytes.Range(record.offset, bank_key::kModulus, crypto::kRsaBytes),
                crypto::kRsaBytes);
    std::memcpy(key.exponent.data(),
                bytes.Range(record.offset, bank_key::kExponent, crypto::kRsaBytes),
                crypto::kRsaBytes);
    PutKey(key, kind == bank_key::kSignatureKind ? kBankSignatureKey : kBankCipherKey, false);
  }
  if (!found) support::ThrowMessage(E_FAIL, support::MessageId::NoBankCipherKey);
}

}  // namespace vmzim::keyfile
