/*
 * Keeps the contacts of a key file in memory and carries each change on to the layout that stores
 * it. Load notes the path, derives a key from the passphrase and hands over to LoadLayout, which
 * can fill memory through the setters with store false. With store true a setter changes memory
 * first and then calls the layout's writer, which takes the new value from there. Keys, status and
 * texts belong to the contact at currentContact_, so selecting another contact redirects them.
 */
#include "keyfile/key_file.h"

#include <utility>

#include "crypto/rsa.h"
#include "support/errors.h"

namespace vmzim::keyfile {

bool IsKnownKeyId(KeyId keyId) noexcept {
  switch (keyId) {
    case kUserSignatureKey:
    case kUserCipherKey:
    case kNewUserCipherKey:
    case kNewUserSignatureKey:
    case kBankSignatureKey:
    case kBankCipherKey:
      return true;
    default:
      return false;
  }
}

bool IsUserKeyId(KeyId keyId) noexcept {
  return keyId == kUserSignatureKey || keyId == kUserCipherKey || keyId == kNewUserCipherKey ||
         keyId == kNewUserSignatureKey;
}

crypto::RsaKeyRecord* ContactRecord::Key(KeyId keyId) noexcept {
  // The cast is sound because this overload runs only on a non-const record; the mapping of ids
  // stays in one switch.
  return const_cast<crypto::RsaKeyRecord*>(static_cast<const ContactRecord*>(this)->Key(keyId));
}

const crypto::RsaKeyRecord* ContactRecord::Key(KeyId keyId) const noexcept {
  switch (keyId) {
    case kUserCipherKey:
      return &userCipherKey;
    case kUserSignatureKey:
      return &userSignatureKey;
    case kBankCipherKey:
      return &bankCipherKey;
    case kBankSignatureKey:
      return &bankSignatureKey;
    case kNewUserCipherKey:
      return &newUserCipherKey;
    case kNewUserSignatureKey:
      return &newUserSignatureKey;
    default:
      return nullptr;
  }
}

KeyFile::KeyFile(platform::OpenFile file, platform::Environment env)
    : file_(std::move(file)), env_(env) {
  contacts_.emplace_back();
}

KeyFile::~KeyFile() {
  // Members are destroyed in reverse order of declaration, so without this the contacts would go
  // before the file is closed.
  file_.reset();
  // RsaKeyRecord wipes itself and what the private operation kept for it;
  // the contacts go with the vector.
}

void KeyFile::Load(const support::WideString& filePath, const support::WideString& userName,
                   const support::WideString& passphrase) {
  filePath_ = filePath;
  const support::WideString none;
  const support::WideString& opening = TakesPassphrase() ? passphrase : none;
  // An overlong passphrase does not fail the load here: 256 characters still give a key, 257 leave
  // the flag false, and CopyFileKey throws if asked.
  copyFileKeyKnown_ = opening.Length() <= kMaxNativePassphrase;
  if (copyFileKeyKnown_) copyFileKey_ = DeriveNativeFileKey(opening);
  LoadLayout(userName, passphrase);
}

const NativeFileKey& KeyFile::CopyFileKey() const {
  if (!copyFileKeyKnown_) support::ThrowHresult(E_INVALIDARG);
  return copyFileKey_;
}

void KeyFile::KeepCopyFileKey(const NativeFileKey& key) noexcept {
  copyFileKey_ = key;
  copyFileKeyKnown_ = true;
}

void KeyFile::CheckPresence() {
  // A closed handle passes, as with IniKeyFile, which closes its own in LoadLayout and works by
  // path.
  if (file_ == nullptr || filePath_.IsEmpty()) return;
  if (env_.files.StillNames(support::NarrowLowBytes(filePath_), *file_)) return;
  file_.reset();
  support::ThrowWin32(platform::win32::kNotReady);
}

crypto::RsaKeyRecord KeyFile::GetKey(KeyId keyId) {
  CheckPresence();
  return CurrentKey(keyId);
}

crypto::PrivateKeyState& KeyFile::PrivateState(KeyId keyId) {
  return CurrentKey(keyId).privateState;
}

// The reference points into contacts_; do not hold it across AppendContact or ResetContacts, which
// can invalidate it.
crypto::RsaKeyRecord& KeyFile::CurrentKey(KeyId keyId) {
  crypto::RsaKeyRecord* record = Current().Key(keyId);
  if (record == nullptr) support::ThrowHresult(E_INVALIDARG);
  return *record;
}

namespace {

// Sets value to next, then runs write; when write throws, value is what it
// was before and the failure goes on. The copies are made before anything
// changes, so only write can fail once value has changed.
template <typename Value, typename Write>
void ChangeThenWrite(Value& value, const Value& next, Write write) {
  // For a status going from 2 to 5, write sees 5 in value; if it throws, the swap with before
  // brings back 2.
  Value before(value);
  Value after(next);
  std::swap(value, after);
  try {
    write();
  } catch (...) {
    std::swap(value, before);
    throw;
  }
}

}  // namespace

void KeyFile::PutKey(const crypto::RsaKeyRecord& record, KeyId keyId, bool store) {
  crypto::RsaKeyRecord& key = CurrentKey(keyId);
  if (!store) {
    key = record;
    return;
  }
  ChangeThenWrite(key, record, [&] { WriteKey(keyId); });
}

void KeyFile::PutKeyChange(const crypto::RsaKeyRecord& record, KeyId keyId, KeyId emptied) {
  crypto::RsaKeyRecord& key = CurrentKey(keyId);
  crypto::RsaKeyRecord& cleared = CurrentKey(emptied);
  // The changes are nested so that both records are in place when WriteKeyPair reads them; a
  // failure restores cleared first, then key.
  ChangeThenWrite(key, record, [&] {
    ChangeThenWrite(cleared, crypto::RsaKeyRecord(), [&] { WriteKeyPair(keyId, emptied); });
  });
}

std::int32_t KeyFile::GetStatus() const noexcept { return Current().Status; }

void KeyFile::PutStatus(std::int32_t value, bool store) {
  if (!store) {
    Current().Status = value;
    return;
  }
  ChangeThenWrite(Current().Status, value, [&] { WriteStatus(); });
}

support::WideString KeyFile::GetField(ContactField field) const { return Current().Field(field); }

void KeyFile::PutField(ContactField field, const support::WideString& value, bool store) {
  if (!store) {
    Current().Field(field) = value;
    return;
  }
  ChangeThenWrite(Current().Field(field), value, [&] { WriteContactField(field); });
}

void KeyFile::SelectContact(std::int32_t n) {
  // With three contacts, 3 selects index 2, while 0 and 4 throw.
  if (n < 1 || n > ContactCount()) support::ThrowHresult(E_INVALIDARG);
  currentContact_ = n - 1;
}

void KeyFile::AppendContact() {
  contacts_.emplace_back();
  currentContact_ = ContactCount() - 1;
}

void KeyFile::ResetContacts() {
  contacts_.clear();
  contacts_.emplace_back();
  // The old index could lie beyond the single contact left.
  currentContact_ = 0;
}

}  // namespace vmzim::keyfile
