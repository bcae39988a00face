// NativeKeyFile: the component's own key file (layout in native_layout.h),
// the only layout that can be created and that keeps every change. The
// private exponents of the user's keys are stored under a file key derived
// from the passphrase; everything else is stored in the clear.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "crypto/triple_des.h"
#include "keyfile/key_file.h"
#include "support/secret_array.h"
#include "support/wide_string.h"

// The longest passphrase a native key file takes, in characters.
constexpr std::size_t kMaxNativePassphrase = 256;

// The two-key triple-DES key of a native key file (K1 = bytes 0..7, K2 =
// bytes 8..15); zero until derived.
using NativeFileKey = SecretArray<kTripleDesKeyBytes>;

// The file key of a passphrase: RIPEMD-160 of its characters' low bytes,
// digest bytes 2..9 then 11..18, no parity set. E_INVALIDARG for a
// passphrase above kMaxNativePassphrase characters.
NativeFileKey DeriveNativeFileKey(const WideString& passphrase);

// Creates a new native key file that must not exist yet, shared with
// nobody, and writes the 2358 bytes of an empty key set (the magic and zero
// bytes). Returns the open file. Throws E_FAIL when the file cannot be
// created, or when the write fails (the handle is then closed and the
// created file stays).
platform::FileHandle CreateNativeKeyFile(const std::string& path);

class NativeKeyFile : public KeyFile {
 public:
  // Takes over the open file; the file key is zero.
  explicit NativeKeyFile(platform::FileHandle file);
  ~NativeKeyFile() override;

  // Reads the status byte (writing it back with a flush), the contact block
  // and the six key slots (each rewritten in canonical form), then checks
  // the passphrase against the user cipher key. Throws E_INVALIDARG for a
  // passphrase above 256 characters (before anything is read),
  // HRESULT_FROM_WIN32(ERROR_READ_FAULT) for a file shorter than 2358 bytes
  // (before anything is written), Error(E_FAIL, 9) for a key slot with a
  // status byte other than 0, 7 and 16, Error(E_FAIL, 10) for a wrong
  // passphrase, and the system error of a failing read or write.
  void Load(const WideString& filePath, const WideString& userName,
            const WideString& passphrase) override;
  // Writes the status byte and flushes the file.
  void WriteStatus() override;
  // Writes the contact block (the status byte with it); no flush.
  void WriteContactStrings() override;
  // Writes the key's slot (after the presence check of GetKey); no flush.
  void WriteKey(KeyId keyId) override;
  // Derives the new file key and writes the four user key slots under it in
  // one write, then flushes. On success Passphrase() is newPassphrase. On
  // failure the old slot bytes are written back (as far as the file allows),
  // the old file key stays in force and the failure is thrown: the file
  // still opens with the old passphrase. E_INVALIDARG for a passphrase
  // above 256 characters, before anything changes.
  void ChangePassphrase(const WideString& newPassphrase) override;

  // Sets the file key from passphrase (see DeriveNativeFileKey).
  void DeriveFileKey(const WideString& passphrase);

 protected:
  // Zeroes count bytes of buffer and reads exactly count bytes at the
  // absolute offset; fewer give HRESULT_FROM_WIN32(ERROR_READ_FAULT).
  void ReadAt(std::uint64_t offset, std::size_t count, std::uint8_t* buffer);
  // Writes exactly count bytes at the absolute offset; fewer give
  // HRESULT_FROM_WIN32(ERROR_WRITE_FAULT). Every write of the layout goes
  // through here.
  virtual void WriteAt(std::uint64_t offset, std::size_t count, const std::uint8_t* buffer);

 private:
  void ReadKeySlot(KeyId keyId);
  void BuildKeySlot(KeyId keyId, std::uint8_t* slot);
  void CheckPassphrase();

  NativeFileKey fileKey_;
};
