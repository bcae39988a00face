// The key life cycle of the current contact: import of the bank's public
// keys, generation of the user's key pairs, activation (with the key change
// from 142 and 143 into 134 and 129), deactivation, erasure, key attributes
// and the passphrase. Every change is made on a copy of the record and
// stored at once; a layout that cannot store it keeps it in memory and fails
// with Error(E_NOTIMPL, ReadOnlyFormat).
#include "crypto/key_generation.h"
#include "medium/method_frame.h"
#include "medium/security_medium.h"
#include "support/errors.h"

namespace {

// The attributes KeyAttribute answers.
constexpr LONG kStatusAttribute = 1;
constexpr LONG kKeyNumberAttribute = 6;
constexpr LONG kKeyVersionAttribute = 7;
constexpr LONG kModulusAttribute = 8;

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

HRESULT SecurityMedium::ImportPublicKey(LONG nKeyID, LONG nKeyNumber, LONG nKeyVersion,
                                        BSTR sHexPublicModulus, LONG nCertificateType,
                                        BSTR /*sHexCertificate*/) noexcept {
  return GuardMethod([&] {
    KeyFile& keyFile = AuthenticatedKeyFile();
    if (nKeyID != kBankCipherKey && nKeyID != kBankSignatureKey) ThrowHresult(E_NOTIMPL);
    if (sHexPublicModulus == nullptr) ThrowHresult(E_INVALIDARG);
    if (nCertificateType != 0) ThrowHresult(E_NOTIMPL);
    keyFile.GetKey(nKeyID);  // the key file must still be on its drive

    RsaKeyRecord record;
    record.keyNumber = nKeyNumber;
    record.keyVersion = nKeyVersion;
    record.status = KeyStatus::Inactive;
    record.SetModulusHex(BstrView(sHexPublicModulus));
    keyFile.PutKey(record, nKeyID, true);
  });
}

// An attribute id without an answer gives a null string.
HRESULT SecurityMedium::KeyAttribute(LONG nKeyID, LONG nKeyAttributeID, BSTR* ps) noexcept {
  return GuardMethod([&] {
    BSTR& out = ClearedOut(ps);
    KeyFile& keyFile = AuthenticatedKeyFile();
    const RsaKeyRecord key = keyFile.GetKey(nKeyID);
    switch (nKeyAttributeID) {
      case kStatusAttribute:
        Deliver(out, DecimalText(key.status));
        return;
      case kKeyNumberAttribute:
        Deliver(out, DecimalText(key.keyNumber));
        return;
      case kKeyVersionAttribute:
        Deliver(out, DecimalText(key.keyVersion));
        return;
      case kModulusAttribute:
        Deliver(out, key.GetModulusHex());
        return;
      default:
        return;
    }
  });
}

// A first key (129, 134) starts at number 1, version 1; a new key (142, 143)
// continues the number of the key it will replace, one version higher. The
// new key is Inactive. When the system's random source fails, E_FAIL and
// nothing changes.
HRESULT SecurityMedium::GeneratePrivateKey(LONG nKeyID) noexcept {
  return GuardMethod([&] {
    KeyFile& keyFile = AuthenticatedKeyFile();
    if (!IsUserKeyId(nKeyID)) ThrowHresult(E_NOTIMPL);
    RsaKeyRecord record = keyFile.GetKey(nKeyID);
    const RsaKeyRecord cipherKey = keyFile.GetKey(kUserCipherKey);
    const RsaKeyRecord signatureKey = keyFile.GetKey(kUserSignatureKey);

    record.status = KeyStatus::Inactive;
    record.keyNumber = 1;
    record.keyVersion = 1;
    if (IsNewKeyId(nKeyID)) {
      const RsaKeyRecord& replaced = nKeyID == kNewUserCipherKey ? cipherKey : signatureKey;
      if (!replaced.IsEmpty()) {
        record.keyNumber = replaced.keyNumber;
        record.keyVersion = NextVersion(replaced.keyVersion);
      }
    }
    if (!GenerateRsaKeyPair(kRsaBytes, record.modulus.data(), record.exponent.data())) {
      ThrowHresult(E_FAIL);
    }
    keyFile.PutKey(record, nKeyID, true);
  });
}

// An Active key stays as it is. A new key (142, 143) moves into the key it
// replaces (134, 129) as Active, and its own slot is emptied; an Empty new
// key fails with E_UNEXPECTED and changes nothing, so the current key is
// never replaced by an empty one.
HRESULT SecurityMedium::ActivateKey(LONG nKeyID) noexcept {
  return GuardMethod([&] {
    KeyFile& keyFile = AuthenticatedKeyFile();
    RsaKeyRecord record = keyFile.GetKey(nKeyID);
    if (record.status == KeyStatus::Active) return;
    if (!IsNewKeyId(nKeyID)) {
      record.status = KeyStatus::Active;
      keyFile.PutKey(record, nKeyID, true);
      return;
    }
    if (record.IsEmpty()) ThrowHresult(E_UNEXPECTED);
    record.status = KeyStatus::Active;
    keyFile.PutKey(record, ReplacedKeyId(nKeyID), true);
    record.Clear();
    keyFile.PutKey(record, nKeyID, true);
  });
}

HRESULT SecurityMedium::ChangePassphrase(BSTR sNewPassphrase) noexcept {
  return GuardMethod([&] {
    KeyFile& keyFile = AuthenticatedKeyFile();
    keyFile.ChangePassphrase(WideString::Duplicate(sNewPassphrase));
  });
}

// Needs no presence check: the cleared record replaces the key in memory
// first, then in the file.
HRESULT SecurityMedium::EraseKey(LONG nKeyID) noexcept {
  return GuardMethod([&] {
    KeyFile& keyFile = AuthenticatedKeyFile();
    const RsaKeyRecord cleared;
    keyFile.PutKey(cleared, nKeyID, true);
  });
}

// Only an Active key can be deactivated; any other fails with E_UNEXPECTED.
HRESULT SecurityMedium::DeactivateKey(LONG nKeyID) noexcept {
  return GuardMethod([&] {
    KeyFile& keyFile = AuthenticatedKeyFile();
    RsaKeyRecord record = keyFile.GetKey(nKeyID);
    if (record.status != KeyStatus::Active) ThrowHresult(E_UNEXPECTED);
    record.status = KeyStatus::Inactive;
    keyFile.PutKey(record, nKeyID, true);
  });
}
