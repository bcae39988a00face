// IniKeyFile: a key file held as a profile (INI) file with one section
// "RDH": contact data in plain text, keys as decimal statuses, HBCI key
// names and hex text, the private exponents included; no passphrase. The
// file is read and written by path through the profile-file functions; the
// open handle is closed by Load. The two new user keys (142, 143) have no
// place in it and live in memory only.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "keyfile/key_file.h"
#include "support/wide_string.h"

// One section of a profile file, addressed by path. Keys and values are
// narrow text, one byte per character (low 8 bits written, bytes widened
// when read).
class ProfileSection {
 public:
  // Keys of this many characters or more are refused.
  static constexpr std::size_t kKeyLimit = 1024;
  // Values of this many characters or more are refused: the reader's
  // 1024-byte buffer holds at most 1022 characters that it can tell apart
  // from a cut value.
  static constexpr std::size_t kValueLimit = 1023;

  void SetPath(const WideString& path);
  void SetSection(std::string_view name);

  // The value of key, null when it is missing or empty. E_FAIL for a key of
  // 1024 characters or more and for a value of 1023 characters or more.
  WideString ReadValue(std::string_view key) const;
  // Writes key=value (a null value as the empty text). E_FAIL, before
  // anything is written, for a key of 1024 or a value of 1023 characters or
  // more; the system error (HRESULT_FROM_WIN32) when the profile-file
  // function cannot carry the write out.
  void WriteValue(std::string_view key, const WideString& value) const;

  struct Entry {
    std::string_view key;
    const WideString* value;
  };
  // Writes the entries in order, after checking all of them as WriteValue
  // does: a refused entry leaves the file unchanged.
  void WriteValues(std::span<const Entry> entries) const;

 private:
  static void CheckWritable(std::string_view key, const WideString& value);

  std::string path_;
  std::string section_;
};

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
