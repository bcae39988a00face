#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "keyfile/profile_text.h"
#include "platform/file.h"
#include "support/wide_string.h"

namespace vmzim::keyfile {

// One section of a profile file, addressed by path. Keys and values are
// narrow text, one byte per character (low 8 bits written, bytes widened
// when read). The file is read once (Read) and changed in one replacement
// per WriteValues, whole or not at all.
class ProfileSection {
 public:
  // Keys of this many characters or more are refused.
  static constexpr std::size_t kKeyLimit = 1024;
  // Values of this many characters or more are refused: the system
  // reader's 1024-byte buffer holds at most 1022 characters that it can
  // tell apart from a cut value.
  static constexpr std::size_t kValueLimit = 1023;
  // A larger file is no key file (those have a few kilobytes) and is not
  // parsed.
  static constexpr std::size_t kFileLimit = 1024 * 1024;

  explicit ProfileSection(platform::FileSystem& files) noexcept : files_(files) {}

  void SetPath(const support::WideString& path);
  void SetSection(std::string_view name);

  // Reads the file and splits it into lines; ReadValue answers from what
  // was read. Notes whether the path is a symbolic link: a path that was
  // none is never written through one. Error(E_FAIL, 12) for a file above kFileLimit bytes, before it
  // is read; the system error (HRESULT_FROM_WIN32) when it cannot be read.
  void Read();
  // The value of key, null when it is missing or empty. E_FAIL for a key of
  // 1024 characters or more and for a value of 1023 characters or more.
  support::WideString ReadValue(std::string_view key) const;

  struct Entry {
    std::string_view key;
    const support::WideString* value;  // null counts as the empty text
  };
  // Writes key=value for each entry (a missing file is created), in one
  // replacement of the file that is on the medium when the call returns,
  // made from the content the file holds under the replacement's lock
  // (another writer's values stay); a write that changes nothing leaves
  // the file untouched. A path that became a symbolic link since Read is
  // refused (HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)). E_FAIL, before
  // anything is written, for a key of 1024 or a value of 1023 characters
  // or more and for a change that would take the file above kFileLimit
  // bytes; Error(E_FAIL, 12) for a file above kFileLimit bytes; the system
  // error when the file cannot be read or replaced.
  void WriteValues(std::span<const Entry> entries) const;
  void WriteValue(std::string_view key, const support::WideString& value) const;

 private:
  static void CheckWritable(std::string_view key, const support::WideString& value);
  // The file as it is now; a missing file reads as empty when
  // missingIsEmpty.
  ProfileText ReadText(bool missingIsEmpty) const;

  platform::FileSystem& files_;
  std::string path_;
  std::string section_;
  ProfileText text_;
  bool followLink_ = true;  // the path was a symbolic link when it was read
};

}  // namespace vmzim::keyfile
