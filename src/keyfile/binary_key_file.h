// BinaryKeyFile: the read-only foreign binary layout (tag-length-value
// records, layout in binary_layout.h): one contact, the user's two private
// keys under a key derived from the passphrase, the bank's public keys.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>

#include "crypto/rsa_key_record.h"
#include "keyfile/read_only_key_file.h"
#include "support/secret_buffer.h"

namespace vmzim::keyfile {

class BinaryKeyFile final : public ReadOnlyKeyFile {
 public:
  BinaryKeyFile(platform::OpenFile file, platform::Environment env)
      : ReadOnlyKeyFile(std::move(file), env) {}

  // Reads the contact data, the user keys and the bank keys. Throws
  // E_INVALIDARG for a path above 260, a user name above 30 or a passphrase
  // above 255 characters (the user name is not used otherwise), the system
  // error of a failing read, Error(E_FAIL, 12) for a damaged file,
  // Error(E_FAIL, 4) without user keys, Error(E_FAIL, 9) for a private-key
  // block above 936 bytes, Error(E_FAIL, 10) for a passphrase that fits
  // neither form and Error(E_FAIL, 3) without bank keys.
  void LoadLayout(const support::WideString& userName,
                  const support::WideString& passphrase) override;

 private:
  struct Record {
    std::size_t offset = 0;  // of the tag byte
    std::uint8_t tag = 0;
  };
  struct KeyBlock {
    std::size_t start = 0;
    std::size_t length = 0;  // the distance to the next block
    std::uint8_t keyType = 0;
    std::size_t encryptedLength = 0;  // E
  };

  void CheckFrame();
  bool NextRecord(std::size_t& position, Record& record) const;
  bool FindRecord(std::uint8_t tag, Record& record) const;
  support::WideString ReadText(std::size_t record, std::size_t offset, std::size_t width) const;
  void ReadContactData();
  void ReadUserKeys(const support::WideString& passphrase);
  KeyBlock ParseKeyBlock(std::size_t start) const;
  support::SecretBuffer DecryptPrivateBlock(const std::uint8_t* key, const KeyBlock& block) const;
  bool FitsPrivateBlock(const std::uint8_t* key, const KeyBlock& block) const;
  void StoreUserKey(const KeyBlock& block, const support::SecretBuffer& privateBlock,
                    std::size_t userKeys);
  void ReadBankKeys();

  support::SecretBuffer content_;  // the whole file
  std::size_t recordAreaEnd_ = 0;
};

}  // namespace vmzim::keyfile
