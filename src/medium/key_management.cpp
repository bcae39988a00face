// The key life cycle of the current contact: import of the bank's public
// keys, generation of the user's key pairs, activation (with the key change
// from 142 and 143 into 134 and 129), deactivation, erasure, key attributes
// and the passphrase. Every change is made on a copy of the record and
// stored at once; when the store fails (a layout that cannot store it fails
// with Error(E_NOTIMPL, ReadOnlyFormat)), memory keeps the old record.
#include "crypto/key_generation.h"
#include "keyfile/decimal_text.h"
#include "medium/security_medium.h"
#include "support/errors.h"

namespace vmzim::medium {

namespace {

// The key that a new key (142, 143) replaces when it is activated.
KeyId ReplacedKeyId(KeyId newKeyId) noexcept {
  return newKeyId == kNewUserCipherKey ? kUserCipherKey : kUserSignatureKey;
}

bool IsNewKeyId(KeyId keyId) noexcept {
  return keyId == kNewUserCipherKey || keyId == kNewUserSignatureKey;
}

std::int32_t NextVersion(std::int32_t version) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(version) + 1u);
}

}  // namespace

void SecurityMedium::ImportPublicKey(KeyId keyId, std::int32_t keyNumber, std::int32_t keyVersion,
                                     const support::WideString& hexPublicModulus,
                                     std::int32_t certificateType,
                                     const support::WideString& /*hexCertificate*/) {
  keyfile::KeyFile& keyFile = AuthenticatedKeyFile();
  if (keyId != kBankCipherKey && keyId != kBankSignatureKey) support::ThrowHresult(E_NOTIMPL);
  if (hexPublicModulus.IsNull()) support::ThrowHresult(E_INVALIDARG);
  if (certificateType != 0) support::ThrowHresult(E_NOTIMPL);
  keyFile.GetKey(keyId);  // the key file must still be on its drive

  crypto::RsaKeyRecord record;
  record.keyNumber = keyNumber;
  record.keyVersion = keyVersion;
  record.status = KeyStatus::Inactive;
  record.SetModulusHex(hexPublicModulus.View());
  keyFile.PutKey(record, keyId, true);
}

// An attribute id without an answer gives a null string.
support::WideString SecurityMedium::KeyAttribute(KeyId keyId, KeyAttributeId attributeId) {
  keyfile::KeyFile& keyFile = AuthenticatedKeyFile();
  const crypto::RsaKeyRecord key = keyFile.GetKey(keyId);
  switch (attributeId) {
    case vmzim::kStatusAttribute:
      return keyfile::DecimalText(key.status);
    case vmzim::kKeyNumberAttribute:
      return keyfile::DecimalText(key.keyNumber);
    case vmzim::kKeyVersionAttribute:
      return keyfile::DecimalText(key.keyVersion);
    case vmzim::kModulusAttribute:
      return key.GetModulusHex();
  }
  return support::WideString();
}

// A first key (129, 134) starts at number 1, version 1; a new key (142, 143)
// continues the number of the key it will replace, one version higher. The
// new key is Inactive. When the random source fails, E_FAIL and
// nothing changes.
void SecurityMedium::GeneratePrivateKey(KeyId keyId) {
  keyfile::KeyFile& keyFile = AuthenticatedKeyFile();
  if (!keyfile::IsUserKeyId(keyId)) support::ThrowHresult(E_NOTIMPL);
  crypto::RsaKeyRecord record = keyFile.GetKey(keyId);
  const crypto::RsaKeyRecord cipherKey = keyFile.GetKey(kUserCipherKey);
  const crypto::RsaKeyRecord signatureKey = keyFile.GetKey(kUserSignatureKey);

  record.status = KeyStatus::Inactive;
  record.keyNumber = 1;
  record.keyVersion = 1;
  if (IsNewKeyId(keyId)) {
    const crypto::RsaKeyRecord& replaced = keyId == kNewUserCipherKey ? cipherKey : signatureKey;
    if (!replaced.IsEmpty()) {
      record.keyNumber = replaced.keyNumber;
      record.keyVersion = NextVersion(replaced.keyVersion);
    }
  }
  if (!crypto::GenerateRsaKeyPair(env_.random, crypto::kRsaBytes, record.modulus.data(),
                                  record.exponent.data())) {
    support::ThrowHresult(E_FAIL);
  }
  keyFile.PutKey(record, keyId, true);
}

// An Active key stays as it is. A new key (142, 143) moves into the key it
// replaces (134, 129) as Active, and its own slot is emptied; an Empty new
// key fails with E_UNEXPECTED and changes nothing, so the current key is
// never replaced by an empty one.
void SecurityMedium::ActivateKey(KeyId keyId) {
  keyfile::KeyFile& keyFile = AuthenticatedKeyFile();
  crypto::RsaKeyRecord record = keyFile.GetKey(keyId);
  if (record.status == KeyStatus::Active) return;
  if (!IsNewKeyId(keyId)) {
    record.status = KeyStatus::Active;
    keyFile.PutKey(record, keyId, true);
    return;
  }
  if (record.IsEmpty()) support::ThrowHresult(E_UNEXPECTED);
  record.status = KeyStatus::Active;
  // One write: a process that dies meanwhile leaves the old pair or the
  // new one, never the new key in both slots.
  keyFile.PutKeyChange(record, ReplacedKeyId(keyId), keyId);
}

void SecurityMedium::ChangePassphrase(const support::WideString& newPassphrase) {
  keyfile::KeyFile& keyFile = AuthenticatedKeyFile();
  // Copied before the change, so that a standard copy never lags behind it;
  // the old passphrase's copy is wiped when this one takes its place.
  support::SecretBuffer copyPassphrase = support::NarrowLowBytesSecret(newPassphrase);
  keyFile.ChangePassphrase(newPassphrase);
  standardCopyPassphrase_ = std::move(copyPassphrase);
}

// Needs no presence check: the cleared record replaces the key in memory
// first, then in the file.
void SecurityMedium::EraseKey(KeyId keyId) {
  keyfile::KeyFile& keyFile = AuthenticatedKeyFile();
  const crypto::RsaKeyRecord cleared;
  keyFile.PutKey(cleared, keyId, true);
}

// Only an Active key can be deactivated; any other fails with E_UNEXPECTED.
void SecurityMedium::DeactivateKey(KeyId keyId) {
  keyfile::KeyFile& keyFile = AuthenticatedKeyFile();
  crypto::RsaKeyRecord record = keyFile.GetKey(keyId);
  if (record.status != KeyStatus::Active) support::ThrowHresult(E_UNEXPECTED);
  record.status = KeyStatus::Inactive;
  keyFile.PutKey(record, keyId, true);
}

}  // namespace vmzim::medium
