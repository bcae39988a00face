// StandardKeyFile: the standard RDH-2/RDH-10 key file that other home-banking
// programs read and write (layout in standard_layout.h). Every account of
// the file is a contact; its user keys are 129 and 134, the bank keys of its
// country and bank code 145 and 150. Values the contacts have no field for
// (bank name, system ID, signature ID, further key-status flags, the bank
// keys of other banks) are kept and written back as read. The contact
// status, CommunicationsAddressSuffix and the new user keys 142 and 143 have
// no place in the file and live in memory only.
//
// Every change rewrites the whole file (a new passphrase under a new salt),
// with its MAC,
// whole or not at all: the open file is closed, its content replaced
// (platform::FileSystem::ReplaceContent) and the file opened again.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "keyfile/key_file.h"
#include "keyfile/standard_protection.h"
#include "keyfile/standard_records.h"
#include "platform/environment.h"

namespace vmzim::keyfile {

// The profile a header names (standard_layout::kProfileRdh2 or Rdh10).
using StandardProfile = std::uint16_t;

class StandardKeyFile;

// What a standard copy of profile (2 or 10) is written with: a fresh salt
// from random with the keys of the passphrase (its bytes, one per
// character) under it. Throws E_FAIL when the random source or the library
// fails.
standard_protection::NewFileKeys DeriveStandardCopyKeys(
    StandardProfile profile, std::span<const std::uint8_t> passphraseBytes,
    platform::RandomSource& random);

// Creates the standard key file path (never over an existing file; E_FAIL
// when there is one or it cannot be made) holding every contact of source,
// protected by keys (a header and the keys of a passphrase under it, see
// DeriveStandardCopyKeys). The file is written under a temporary name, flushed and
// moved to path, so that it appears whole or not at all; then it is opened
// there, shared with nobody. Returns its object, not loaded (no presence
// check). Throws E_INVALIDARG for a profile other than 2 and 10, E_FAIL for
// a user key that is no RSA key, and whatever reading source throws; the
// source keeps its current contact.
std::unique_ptr<StandardKeyFile> CreateStandardCopy(KeyFile& source, const std::string& path,
                                                    const standard_protection::NewFileKeys& keys,
                                                    platform::Environment env);

class StandardKeyFile final : public KeyFile {
 public:
  // Takes over the open file of env.files; env.random gives the salts.
  StandardKeyFile(platform::OpenFile file, platform::Environment env);
  ~StandardKeyFile() override;

  // The contact status has no place in the file: nothing is written.
  void WriteStatus() override {}
  // Rewrites the file (every field of every contact with it).
  void WriteContactField(ContactField field) override;
  // Rewrites the file for 129, 134, 145 and 150 (after the presence check);
  // 142 and 143 stay in memory.
  void WriteKey(KeyId keyId) override;
  // Both keys in one rewrite of the file.
  void WriteKeyPair(KeyId first, KeyId second) override;
  // Rewrites the file under newPassphrase; on failure the old passphrase
  // still opens it and stays in force.
  void ChangePassphrase(const support::WideString& newPassphrase) override;

  StandardProfile Profile() const noexcept { return header_.profile; }

 protected:
  // Reads the whole file; writes nothing. Throws Error(E_FAIL, 12) for a
  // damaged file (standard_records::ParseImage), for a file above 1 MiB, and
  // for a MAC that does not match while the passphrase opens the private
  // parts; Error(E_FAIL, 10) when the passphrase opens neither the MAC nor
  // a private part; a diagnostic E_NOTIMPL error for keys that are not
  // RSA-768 keys with e = 65537 (an RDH-2 or RDH-10 medium of 2048 bits);
  // the system error of a failing read. Afterwards contact 1 is current.
  void LoadLayout(const support::WideString& userName,
                  const support::WideString& passphrase) override;

 private:
  friend std::unique_ptr<StandardKeyFile> CreateStandardCopy(
      KeyFile&, const std::string&, const standard_protection::NewFileKeys&, platform::Environment);

  // What an account holds beyond the contact's fields.
  struct AccountExtras {
    std::string bankName;
    std::string systemId = "0";
    std::uint16_t signatureId = 0;
    std::uint8_t keyStatus = 0;
  };

  // The file's bytes for the contacts in memory under header and keys.
  std::string Content(const standard_records::Header& header,
                      const standard_protection::FileKeys& keys);
  // Replaces the file by the content under header and keys.
  void Rewrite(const standard_records::Header& header, const standard_protection::FileKeys& keys);

  std::string path_;
  standard_records::Header header_;
  // The keys of the passphrase under header_'s salt (the passphrase is not
  // kept).
  standard_protection::FileKeys keys_;
  std::vector<AccountExtras> extras_;
  std::vector<standard_records::BankKey> otherBankKeys_;
};

}  // namespace vmzim::keyfile
