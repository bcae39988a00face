// IniKeyFile: a key file held as a profile (INI) file with one section
// "RDH": contact data in plain text, keys as decimal statuses, HBCI key
// names and hex text, the private exponents included; no passphrase. The
// file is read and written by path through the profile-file functions; the
// open handle is closed by Load. The two new user keys (142, 143) have no
// place in it and live in memory only.
#pragma once
#include "keyfile/key_file.h"
#include "keyfile/profile_section.h"
#include "support/wide_string.h"

// The value names of one key of the layout.
struct IniKeyEntries;

class IniKeyFile final : public KeyFile {
 public:
  explicit IniKeyFile(platform::FileHandle file);

  // Closes the handle, reads the contact values and the four keys (each key
  // written back at once in canonical form). userName and passphrase are
  // not used; the passphrase is not kept. Throws E_FAIL for a value of 1023
  // characters or more and the system error of a failing write-back;
  // damaged names, numbers and hex read as 0, null or zero bytes.
  void Load(const WideString& filePath, const WideString& userName,
            const WideString& passphrase) override;
  void WriteStatus() override;
  void WriteContactStrings() override;
  // Writes the status, name and hex values of keys 129, 134, 145 and 150;
  // for 142 and 143 nothing.
  void WriteKey(KeyId keyId) override;
  // The layout has no passphrase: does nothing.
  void ChangePassphrase(const WideString& newPassphrase) override;

 private:
  void LoadKey(const IniKeyEntries& entries);

  ProfileSection profile_;
};
