#include "keyfile/profile_section.h"

#include <utility>

#include "keyfile/file_io.h"
#include "platform/win32_code.h"
#include "support/errors.h"
#include "support/secret_buffer.h"

namespace vmzim::keyfile {

// A file's bytes, in a buffer that is wiped when dropped.
class SecretContent final : public platform::ContentBuffer {
 public:
  // Called by the platform, which expects no exception: a failed
  // allocation is a null answer.
  char* Reserve(std::size_t n) override {
    try {
      bytes_ = support::SecretBuffer(n);
    } catch (...) {
      return nullptr;
    }
    size_ = n;
    return reinterpret_cast<char*>(bytes_.data());
  }
  void Keep(std::size_t n) noexcept override { size_ = n < size_ ? n : size_; }
  ProfileText Text() && { return ProfileText(std::move(bytes_), size_); }

 private:
  support::SecretBuffer bytes_;
  std::size_t size_ = 0;
};

void ProfileSection::SetPath(const support::WideString& path) {
  path_ = support::NarrowLowBytes(path);
}

void ProfileSection::SetSection(std::string_view name) { section_ = name; }

ProfileText ProfileSection::ReadText(bool missingIsEmpty) const {
  SecretContent content;
  const platform::Win32Code code = files_.ReadContent(path_, kFileLimit, content);
  if (code == platform::win32::kFileTooLarge) support::ThrowDamagedFile();
  if (code == platform::win32::kFileNotFound && missingIsEmpty) return ProfileText();
  ThrowIfWin32Error(code);
  return std::move(content).Text();
}

void ProfileSection::Read() { text_ = ReadText(false); }

support::WideString ProfileSection::ReadValue(std::string_view key) const {
  if (key.size() >= kKeyLimit) support::ThrowHresult(E_FAIL);
  const std::optional<std::string_view> value = text_.Value(section_, key);
  if (!value.has_value()) return support::WideString();
  // The system reader would have cut a value this long.
  if (value->size() >= kValueLimit) support::ThrowHresult(E_FAIL);
  return support::WidenLatin1(value->data(), value->size());
}

void ProfileSection::CheckWritable(std::string_view key, const support::WideString& value) {
  if (key.size() >= kKeyLimit || value.Length() >= kValueLimit) support::ThrowHresult(E_FAIL);
}

void ProfileSection::WriteValues(std::span<const Entry> entries) const {
  const support::WideString none;
  auto valueOf = [&](const Entry& entry) -> const support::WideString& {
    return entry.value != nullptr ? *entry.value : none;
  };
  for (const Entry& entry : entries) CheckWritable(entry.key, valueOf(entry));
  ProfileText text = ReadText(true);
  bool changed = false;
  for (const Entry& entry : entries) {
    const support::SecretBuffer narrow =
        support::NarrowLowBytesSecret(valueOf(entry));  // may be a private exponent
    const std::string_view value(reinterpret_cast<const char*>(narrow.data()), narrow.size());
    changed = text.Set(section_, entry.key, value) || changed;
  }
  if (!changed) return;
  // A file that Load would refuse is not written.
  if (text.Text().size() > kFileLimit) support::ThrowHresult(E_FAIL);
  ThrowIfWin32Error(files_.ReplaceContent(path_, text.Text()));
}

void ProfileSection::WriteValue(std::string_view key, const support::WideString& value) const {
  const Entry entry{key, &value};
  WriteValues(std::span(&entry, 1));
}

}  // namespace vmzim::keyfile
