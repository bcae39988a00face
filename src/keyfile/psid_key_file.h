// PsidKeyFile: the read-only PSID layout, several contacts in one file, each
// value encrypted under a key chain opened with the passphrase and the user
// name (layout in psid_layout.h).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "crypto/ripemd160.h"
#include "keyfile/read_only_key_file.h"
#include "keyfile/psid_layout.h"
#include "support/secret_array.h"
#include "support/secret_buffer.h"

namespace vmzim::keyfile {

class PsidKeyFile final : public ReadOnlyKeyFile {
 public:
  PsidKeyFile(platform::OpenFile file, platform::Environment env)
      : ReadOnlyKeyFile(std::move(file), env) {}
  ~PsidKeyFile() override;

  // Reads every contact and key of the file; afterwards the last contact is
  // current. Throws E_INVALIDARG for a path above 260 or a passphrase above
  // 256 characters, the system error of a failing read, Error(E_FAIL, 12)
  // for a damaged file, Error(E_FAIL, 13) for an empty user name and
  // Error(E_FAIL, 10) when passphrase and user name do not open the file.
  // A failure leaves the object as far as it got.
  void LoadLayout(const support::WideString& userName,
                  const support::WideString& passphrase) override;

 private:
  struct ByteRange {
    std::size_t offset = 0;
    std::size_t length = 0;
  };
  struct Entry {
    ByteRange name;
    ByteRange value;
  };
  class ValueCipher;

  void CheckFileDigest() const;
  ByteRange ParseField(std::size_t& position) const;
  // The walk over the entries goes on by one entry; false at the end of the
  // file.
  bool WalkOneEntry();
  bool FindEntry(std::string_view name, ByteRange& value);
  bool FindKeyEntry(int n, ByteRange& value);
  // The plaintext of an encrypted value (the file's bytes stay as they are)
  // into plain, at least minimumLength bytes long (Error(E_FAIL, 12)
  // otherwise); returns its length.
  std::size_t DecryptValue(ByteRange value, ValueCipher& cipher, std::size_t minimumLength,
                           support::SecretBuffer& plain) const;
  void OpenKeyChain(ByteRange salt, const support::WideString& passphrase);
  // fieldDigest: a digest context that the key's two values reuse.
  void ReadKey(const std::uint8_t* segmentBytes, std::size_t length,
               crypto::Ripemd160Context& fieldDigest);
  void DecryptKeyValue(const support::WideString& saltHex, const support::WideString& cipherHex,
                       crypto::Ripemd160Context& digest, crypto::RsaBlock& field) const;
  void StoreKey(const crypto::RsaKeyRecord& record, KeyId keyId, const support::WideString& userId,
                const support::WideString& bankCode, const support::WideString& countryCode);
  void ShareBankKeys();

  support::SecretBuffer content_;                                // the whole file
  std::array<char, psid::kMaxUserNameChars + 1> userName_{};     // narrow, zero-terminated
  support::SecretArray<std::tuple_size_v<crypto::Ripemd160Digest>> chainDigest_;  // H
  support::SecretArray<psid::kChainValueBytes> chainValue_;                       // R

  // One walk over the entries serves every lookup: the entries walked so
  // far (each well formed), where the walk goes on, and for each key number
  // n the index + 1 of the first walked entry whose name begins with the
  // key entry's name for n (0: none yet). A lookup takes the first match
  // among the walked entries, or walks on until one appears, so it sees
  // exactly the entries a walk from the start up to the match would see.
  std::vector<Entry> entries_;
  std::size_t walkPosition_ = psid::kEntriesOffset;
  std::array<std::size_t, psid::kMaxKeyEntries + 1> firstKeyEntry_{};
};

}  // namespace vmzim::keyfile
