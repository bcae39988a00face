/*
 * Reads and changes one section of a profile file through the platform's file layer. Read loads
 * the whole file into text_, and ReadValue looks values up there without touching the file, so
 * SetPath and Read come before it. WriteValues does not use text_: EditContent gives the file's
 * current content to a ValueEditor, which sets the values in it and hands back the replacement.
 * ReadValue therefore keeps answering with the old values after a write until Read runs again.
 */
#include "keyfile/profile_section.h"

#include <exception>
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
    // Set only once the allocation has succeeded, so size_ never exceeds the buffer.
    size_ = n;
    return reinterpret_cast<char*>(bytes_.data());
  }
  // Can only shrink the content: after Reserve(4096), Keep(1500) leaves 1500, while Keep(5000)
  // leaves 4096.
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

void ProfileSection::Read() {
  // Taken before the content is read; WriteValues passes it on, so it describes the path as Read
  // found it.
  followLink_ = files_.IsSymbolicLink(path_);
  text_ = ReadText(false);
}

support::WideString ProfileSection::ReadValue(std::string_view key) const {
  if (key.size() >= kKeyLimit) support::ThrowHresult(E_FAIL);
  const std::optional<std::string_view> value = text_.Value(section_, key);
  if (!value.has_value()) return support::WideString();
  // The system reader would have cut a value this long.
  if (value->size() >= kValueLimit) support::ThrowHresult(E_FAIL);
  return support::WidenLatin1(value->data(), value->size());
}

// The same limits as in ReadValue: a value of 1022 characters passes and one of 1023 does not,
// since ReadValue would refuse it later.
void ProfileSection::CheckWritable(std::string_view key, const support::WideString& value) {
  if (key.size() >= kKeyLimit || value.Length() >= kValueLimit) support::ThrowHresult(E_FAIL);
}

namespace {

// Sets the entries' values in the content the file holds under the lock of
// its replacement; failures are kept and thrown once the platform is left.
class ValueEditor final : public platform::ContentEditor {
 public:
  using Entries = std::span<const ProfileSection::Entry>;
  // Keeps views of the section name and the entries, so both must outlive the editor.
  ValueEditor(std::string_view section, Entries entries, std::size_t limit) noexcept
      : section_(section), entries_(entries), limit_(limit) {}

  char* Reserve(std::size_t n) override { return content_.Reserve(n); }
  void Keep(std::size_t n) noexcept override { content_.Keep(n); }

  platform::Win32Code Edit(bool exists, std::string_view& replacement,
                           bool& replace) noexcept override {
    try {
      // A missing file starts as empty text, to which the first Set adds the section.
      text_ = exists ? std::move(content_).Text() : ProfileText();
      const support::WideString none;
      bool changed = false;
      for (const ProfileSection::Entry& entry : entries_) {
        const support::WideString& value = entry.value != nullptr ? *entry.value : none;
        const support::SecretBuffer narrow = support::NarrowLowBytesSecret(value);  // may be a private exponent
        const std::string_view text(reinterpret_cast<const char*>(narrow.data()), narrow.size());
        // Set stands on the left of || so that it runs for each entry; the other way round, the
        // entries after the first change would be skipped.
        changed = text_.Set(section_, entry.key, text) || changed;
      }
      replace = changed;
      if (!changed) return platform::win32::kSuccess;
      // A file that Load would refuse is not written.
      if (text_.Text().size() > limit_) support::ThrowHresult(E_FAIL);
      // A view into text_, which is a member so that the bytes outlive this call.
      replacement = text_.Text();
      return platform::win32::kSuccess;
    } catch (...) {
      // Nothing may leave a noexcept function, so the exception is parked here and the code
      // returned only signals failure.
      failure_ = std::current_exception();
      return platform::win32::kGenFailure;
    }
  }

  void RethrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  std::string_view section_;
  Entries entries_;
  std::size_t limit_;
  SecretContent content_;
  ProfileText text_;
  std::exception_ptr failure_;
};

}  // namespace

void ProfileSection::WriteValues(std::span<const Entry> entries) const {
  const support::WideString none;
  // All entries are checked before the file is touched, so one bad entry stops the whole write.
  for (const Entry& entry : entries) {
    CheckWritable(entry.key, entry.value != nullptr ? *entry.value : none);
  }
  ValueEditor editor(section_, entries, kFileLimit);
  const platform::Win32Code code = files_.EditContent(path_, kFileLimit, followLink_, editor);
  // Comes before the code is looked at: otherwise a failure inside Edit would surface as the
  // general kGenFailure instead of its own error.
  editor.RethrowFailure();
  if (code == platform::win32::kFileTooLarge) support::ThrowDamagedFile();
  ThrowIfWin32Error(code);
}

void ProfileSection::WriteValue(std::string_view key, const support::WideString& value) const {
  const Entry entry{key, &value};
  WriteValues(std::span(&entry, 1));
}

}  // namespace vmzim::keyfile
