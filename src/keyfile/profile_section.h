#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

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
