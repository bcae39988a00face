// NativeKeyFile: the component's own key file (layout in native_layout.h),
// the only layout that can be created and that keeps every change. The
// private exponents of the user's keys are stored under a file key derived
// from the passphrase; everything else is stored in the clear.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "crypto/triple_des.h"
#include "keyfile/key_file.h"
#include "keyfile/native_file_key.h"
#include "support/secret_array.h"
#include "support/wide_string.h"

namespace vmzim::keyfile {

class NativeKeyFile;

// Creates a new native key file at path, whole or not at all: the object is
// built on a temporary file beside path (readable by its owner only), which
// holds the 2358 bytes of an empty key set; fill(object) fills it; the file
// is flushed and moved to path without replacing a file there, and opened
// there again, shared with nobody. Returns the object on the file at path,
// not loaded, with no file path (so without the presence check). Throws
// E_FAIL when path exists, the system's code (HRESULT_FROM_WIN32, for
// instance ERROR_DISK_FULL) when the file cannot be created, written,
// flushed or moved, and whatever fill throws; then no file is left at path and the temporary
// file is gone (or, after a kill, removed by the next creation at path).
std::unique_ptr<NativeKeyFile> CreateNativeKeyFile(const std::string& path,
                                                   const std::function<void(NativeKeyFile&)>& fill,
                                                   platform::Environment env);

class NativeKeyFile : public KeyFile {
 public:
  // Takes over the open file; the file key is zero.
  NativeKeyFile(platform::OpenFile file, platform::Environment env);
  ~NativeKeyFile() override;

  // Every writer below checks that the path still names the open file
  // (CheckPresence), then changes one region of the file in one write and
  // flushes it; when the write or the flush fails, the region's old bytes
  // are written back (as far as the file allows) and the failure is thrown,
  // so the file holds the old or the new region, never a mix of the two.
  // Writes the status byte.
  void WriteStatus() override;
  // Writes the contact block (the status byte with it).
  void WriteContactField(ContactField field) override;
  // Writes the key's slot (after the presence check of GetKey).
  void WriteKey(KeyId keyId) override;
  // Writes the slots from the lower of the two keys' to the higher one's
  // (the four user slots are contiguous) in one write.
  void WriteKeyPair(KeyId first, KeyId second) override;
  // Derives the new file key and writes the four user key slots under it in
  // one write (ProtectWith). E_INVALIDARG for a passphrase above 256
  // characters, before anything changes.
  void ChangePassphrase(const support::WideString& newPassphrase) override;
  // Writes the four user key slots under fileKey in one write. On success
  // fileKey is the file key, and the copy key (CopyFileKey). On failure the
  // old file key stays in force: the file still opens with the old
  // passphrase.
  void ProtectWith(const NativeFileKey& fileKey);

  // Sets the file key from passphrase (see DeriveNativeFileKey).
  void DeriveFileKey(const support::WideString& passphrase);

 protected:
  // Reads the whole file, then writes back the status byte and the six key
  // slots in canonical form (when they are not so already, in one write),
  // then checks the passphrase against the first user key that is not
  // Empty, in the order 134, 129, 143, 142 (a file without user keys opens
  // with any passphrase); when that key does not open, the file is damaged
  // if another user key opens, else the passphrase is wrong. Throws E_INVALIDARG for a passphrase
  // above 256 characters (before anything is read), HRESULT_FROM_WIN32(ERROR_READ_FAULT) for a file
  // shorter than 2358 bytes, Error(E_FAIL, 9) for a key slot with a status byte other than 0, 7 and
  // 16 (both before anything is written), Error(E_FAIL, 10) for a wrong passphrase (no user key
  // opens), Error(E_FAIL, 12) for a damaged key (another one opens), and the system error of a
  // failing read or write.
  void LoadLayout(const support::WideString& userName,
                  const support::WideString& passphrase) override;

 private:
  friend std::unique_ptr<NativeKeyFile> CreateNativeKeyFile(
      const std::string&, const std::function<void(NativeKeyFile&)>&, platform::Environment);

  void WriteRegion(std::size_t offset, const std::uint8_t* bytes, std::size_t count);
  crypto::RsaKeyRecord ReadKeySlot(KeyId keyId, const std::uint8_t* slot) const;
  void BuildKeySlot(KeyId keyId, std::uint8_t* slot);
  bool Opens(const crypto::RsaKeyRecord& key);
  void CheckPassphrase();

  NativeFileKey fileKey_;
  // True while a new file is built under its temporary name: its writes
  // are flushed once, before it is moved to its name.
  bool building_ = false;
};

}  // namespace vmzim::keyfile
