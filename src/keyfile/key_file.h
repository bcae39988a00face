// KeyFile: the key file open behind a security medium, with its contacts and
// their keys, whatever its layout. Each layout derives from KeyFile and
// implements the five format operations; the shared operations below work
// on the current contact.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "crypto/rsa_key_record.h"
#include "keyfile/native_file_key.h"
#include "platform/environment.h"
#include "support/secret_allocator.h"
#include "support/wide_string.h"

namespace vmzim::keyfile {

// True for the six key ids of the store.
bool IsKnownKeyId(KeyId keyId) noexcept;
// True for the user's keys (129, 134, 142, 143), whose exponent is private.
bool IsUserKeyId(KeyId keyId) noexcept;

// The eight text fields of a contact, in their order.
enum class ContactField {
  CountryCode,
  BankCode,
  UserID,
  CustomerID,
  BankUserID,
  CommunicationsService,
  CommunicationsAddress,
  CommunicationsAddressSuffix,
};
constexpr std::size_t kContactFieldCount = 8;

struct ContactRecord {
  std::array<support::WideString, kContactFieldCount> fields;  // indexed by ContactField
  crypto::RsaKeyRecord userCipherKey;                          // 134
  crypto::RsaKeyRecord userSignatureKey;                       // 129
  crypto::RsaKeyRecord bankCipherKey;                          // 150
  crypto::RsaKeyRecord bankSignatureKey;                       // 145
  crypto::RsaKeyRecord newUserCipherKey;                       // 142
  crypto::RsaKeyRecord newUserSignatureKey;                    // 143
  std::int32_t Status = 0;

  support::WideString& Field(ContactField f) noexcept {
    return fields[static_cast<std::size_t>(f)];
  }
  const support::WideString& Field(ContactField f) const noexcept {
    return fields[static_cast<std::size_t>(f)];
  }
  // The record of a key id, or null for an unknown id.
  crypto::RsaKeyRecord* Key(KeyId keyId) noexcept;
  const crypto::RsaKeyRecord* Key(KeyId keyId) const noexcept;
};

// A key file and its contact records come from the secret-memory pool, so
// the keys held in them are locked and out of core dumps.
class KeyFile : public support::SecretAllocated {
 public:
  // Takes over the open file (null for none) of env.files, through which
  // the layout reaches its file system; env.random blinds the private
  // operations on its keys.
  KeyFile(platform::OpenFile file, platform::Environment env);
  // Closes the file; every key record of every contact is wiped, with what
  // the private operation kept for it.
  virtual ~KeyFile();
  KeyFile(const KeyFile&) = delete;
  KeyFile& operator=(const KeyFile&) = delete;

  // Called once, right after construction: keeps filePath and the native
  // file key of the passphrase (CopyFileKey), then reads the file
  // (LoadLayout), which alone sees the passphrase.
  void Load(const support::WideString& filePath, const support::WideString& userName,
            const support::WideString& passphrase);

  // Format operations. The writers take the values from memory, which the
  // caller changed before; a writer that returns has its change on the
  // medium.
  virtual void WriteStatus() = 0;
  // Writes the text field (a layout may write every field of the contact
  // with it).
  virtual void WriteContactField(ContactField field) = 0;
  virtual void WriteKey(KeyId keyId) = 0;
  virtual void ChangePassphrase(const support::WideString& newPassphrase) = 0;
  // Writes the records of both keys in one write, so that the file holds
  // both old records or both new ones, also when the process dies.
  virtual void WriteKeyPair(KeyId first, KeyId second) = 0;

  // Returns a copy of the key record; the copy wipes itself when destroyed.
  // Checks first that the key file is still there (CheckPresence), then
  // throws E_INVALIDARG for an id that is not one of the six key ids.
  crypto::RsaKeyRecord GetKey(KeyId keyId);
  // Every setter below changes memory, then, with store, writes the change;
  // when the write fails (the layout's refusal included), memory goes back
  // to what it was before the call, so that memory never holds a value the
  // file does not, and the failure is thrown.
  //
  // Replaces the record (E_INVALIDARG for an unknown id, before anything
  // changes); with store, then writes it through WriteKey. No presence check.
  void PutKey(const crypto::RsaKeyRecord& record, KeyId keyId, bool store);
  // The key change: record replaces the key of keyId and the key of emptied
  // is cleared, both stored in one write (WriteKeyPair).
  void PutKeyChange(const crypto::RsaKeyRecord& record, KeyId keyId, KeyId emptied);
  // What the private operation keeps for the key of the current contact
  // (E_INVALIDARG for an unknown id); it goes when the key changes.
  crypto::PrivateKeyState& PrivateState(KeyId keyId);

  std::int32_t GetStatus() const noexcept;
  void PutStatus(std::int32_t value, bool store);

  // The text fields: a getter returns a copy (null for a null field); a
  // setter replaces the field by a copy and, with store, then writes it
  // through WriteContactField.
  support::WideString GetField(ContactField field) const;
  void PutField(ContactField field, const support::WideString& value, bool store);

  support::WideString GetCountryCode() const { return GetField(ContactField::CountryCode); }
  support::WideString GetBankCode() const { return GetField(ContactField::BankCode); }
  support::WideString GetUserID() const { return GetField(ContactField::UserID); }
  support::WideString GetCustomerID() const { return GetField(ContactField::CustomerID); }
  support::WideString GetBankUserID() const { return GetField(ContactField::BankUserID); }
  support::WideString GetCommunicationsService() const {
    return GetField(ContactField::CommunicationsService);
  }
  support::WideString GetCommunicationsAddress() const {
    return GetField(ContactField::CommunicationsAddress);
  }
  support::WideString GetCommunicationsAddressSuffix() const {
    return GetField(ContactField::CommunicationsAddressSuffix);
  }
  void PutCountryCode(const support::WideString& v, bool store) {
    PutField(ContactField::CountryCode, v, store);
  }
  void PutBankCode(const support::WideString& v, bool store) {
    PutField(ContactField::BankCode, v, store);
  }
  void PutUserID(const support::WideString& v, bool store) {
    PutField(ContactField::UserID, v, store);
  }
  void PutCustomerID(const support::WideString& v, bool store) {
    PutField(ContactField::CustomerID, v, store);
  }
  void PutBankUserID(const support::WideString& v, bool store) {
    PutField(ContactField::BankUserID, v, store);
  }
  void PutCommunicationsService(const support::WideString& v, bool store) {
    PutField(ContactField::CommunicationsService, v, store);
  }
  void PutCommunicationsAddress(const support::WideString& v, bool store) {
    PutField(ContactField::CommunicationsAddress, v, store);
  }
  void PutCommunicationsAddressSuffix(const support::WideString& v, bool store) {
    PutField(ContactField::CommunicationsAddressSuffix, v, store);
  }

  // Makes contact n (counting from 1) current; E_INVALIDARG and no change
  // for n outside 1 to ContactCount().
  void SelectContact(std::int32_t n);
  std::int32_t CurrentContactIndex() const noexcept { return currentContact_; }
  std::int32_t ContactCount() const noexcept { return static_cast<std::int32_t>(contacts_.size()); }
  // Appends an empty contact and makes it current.
  void AppendContact();
  // Leaves one empty contact, current.
  void ResetContacts();

  // The passphrase that opens the key file now (null for none).
  // The native file key of the passphrase that opened the file (of the
  // empty one for a layout without passphrase), for a native copy under the
  // same passphrase; the passphrase itself is not kept. E_INVALIDARG when
  // that passphrase is too long for a native file (above 256 characters).
  const NativeFileKey& CopyFileKey() const;
  const support::WideString& FilePath() const noexcept { return filePath_; }

 protected:
  // The layout's part of Load.
  virtual void LoadLayout(const support::WideString& userName,
                          const support::WideString& passphrase) = 0;
  // False for a layout without a passphrase, which then keeps none.
  virtual bool TakesPassphrase() const noexcept { return true; }

  // The open file; null once it is closed.
  platform::RandomAccessFile* File() noexcept { return file_.get(); }
  platform::FileSystem& Files() noexcept { return env_.files; }
  platform::RandomSource& Random() noexcept { return env_.random; }
  platform::Environment Environment() const noexcept { return env_; }
  // Puts file in place of the open one, which is closed.
  void ReplaceOpenFile(platform::OpenFile file) noexcept { file_ = std::move(file); }
  void KeepCopyFileKey(const NativeFileKey& key) noexcept;
  ContactRecord& Current() noexcept { return contacts_[static_cast<std::size_t>(currentContact_)]; }
  const ContactRecord& Current() const noexcept {
    return contacts_[static_cast<std::size_t>(currentContact_)];
  }
  // The record of a key id in the current contact; E_INVALIDARG when unknown.
  crypto::RsaKeyRecord& CurrentKey(KeyId keyId);
  // Closes the file with the critical-error dialogs suppressed.
  void CloseFile() noexcept { file_.reset(); }
  // The presence check: when the file is open and has a path, the path must
  // still name the open file itself (FileSystem::StillNames); a file gone,
  // or another one put in its place, closes the file and throws
  // HRESULT_FROM_WIN32(ERROR_NOT_READY), so that nothing is written into a
  // file nobody finds again.
  void CheckPresence();

 private:

  platform::OpenFile file_;
  platform::Environment env_;
  NativeFileKey copyFileKey_;  // wiped when the key file goes
  bool copyFileKeyKnown_ = false;
  support::WideString filePath_;
  std::int32_t currentContact_ = 0;
  std::vector<ContactRecord, support::SecretAllocator<ContactRecord>> contacts_;
};

}  // namespace vmzim::keyfile
