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

namespace vmzim::keyfile {

// The value names of one key of the layout.
struct IniKeyEntries;

class IniKeyFile final : public KeyFile {
 public:
  IniKeyFile(platform::OpenFile file, platform::Environment env);

  void WriteStatus() override;
  // Writes the field's value alone.
  void WriteContactField(ContactField field) override;
  // Writes the status, name and hex values of keys 129, 134, 145 and 150;
  // for 142 and 143 nothing.
  void WriteKey(KeyId keyId) override;
  // Both keys' values in one write.
  void WriteKeyPair(KeyId first, KeyId second) override;
  // The layout has no passphrase: does nothing.
  void ChangePassphrase(const support::WideString& newPassphrase) override;

 protected:
  // Closes the handle, reads the file once, takes the contact values and
  // the four keys from it and writes the four keys back in canonical form,
  // in one write. userName and passphrase are not used; the passphrase is
  // not kept. Throws E_FAIL for a value of 1023 characters or more,
  // Error(E_FAIL, 12) for a file above 1 MiB, and the system error of a
  // failing read or write-back; damaged names, numbers and hex read as 0,
  // null or zero bytes.
  void LoadLayout(const support::WideString& userName,
                  const support::WideString& passphrase) override;
  bool TakesPassphrase() const noexcept override { return false; }

 private:
  void LoadKey(const IniKeyEntries& entries);

  ProfileSection profile_;
};

}  // namespace vmzim::keyfile
