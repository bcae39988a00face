// The text of a profile (INI) file, read and changed as the Windows profile
// functions (GetPrivateProfileStringA, WritePrivateProfileStringA) read and
// write it, on every platform:
// - a line is "[name]" (a section header: the text between "[" and the
//   last "]"), "name=value", or a name alone (a key with the empty value);
//   names and values are read without surrounding white space, names match
//   without regard to the case of ASCII letters, the first matching section
//   and the first matching key in it count; keys before the first section
//   belong to none;
// - a value in matching single or double quotes is read without them, and
//   up to its first zero byte;
// - a change strips the value's leading white space, replaces the key's
//   line as "name=value" or adds the key after the last line of its section
//   that is not blank (the section, or the text, is created at the end when
//   missing), and leaves every other line and its line end as it was; new
//   lines end like the first line that has an end (CR LF in an empty text).
// The text may hold private keys: every copy is wiped when dropped.
#pragma once
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "support/secret_buffer.h"

namespace vmzim::keyfile {

class ProfileText {
 public:
  ProfileText() = default;
  // Takes the first size bytes of content and splits them into lines once.
  ProfileText(support::SecretBuffer content, std::size_t size);
  ProfileText(ProfileText&&) noexcept = default;
  ProfileText& operator=(ProfileText&&) noexcept = default;

  // The value of key in section as the system reads it; nothing when the
  // section or the key is missing.
  std::optional<std::string_view> Value(std::string_view section, std::string_view key) const;

  // Sets key=value in section; false when the text already says so (and
  // then nothing changes).
  bool Set(std::string_view section, std::string_view key, std::string_view value);

  std::string_view Text() const noexcept {
    return {reinterpret_cast<const char*>(content_.data()), size_};
  }

 private:
  // A line, parsed once when the text is split.
  struct Line {
    std::string_view text;
    std::string_view end;  // "\r\n", "\n" or none
    bool isSection = false;
    bool blank = false;
    std::string_view name;                  // section or key name
    std::optional<std::string_view> value;  // key lines with "=" only
  };
  struct KeyPosition;

  void Split();
  KeyPosition Find(std::string_view section, std::string_view key) const;

  support::SecretBuffer content_;
  std::size_t size_ = 0;
  std::vector<Line> lines_;
};

}  // namespace vmzim::keyfile
