#include "keyfile/profile_section.h"

#include <cstdint>
#include <string>

#include "platform/profile_file.h"
#include "support/errors.h"
#include "support/secret_buffer.h"
#include "support/wipe.h"

namespace {

// The buffer a value is read into.
constexpr std::size_t kReadBufferBytes = 1024;

// The narrow form of a value that is handed to the profile functions, wiped
// when it goes out of scope, on every path.
struct WipedNarrowText {
  explicit WipedNarrowText(const WideString& value) : text(NarrowLowBytes(value)) {}
  ~WipedNarrowText() { Wipe(text.data(), text.size()); }
  WipedNarrowText(const WipedNarrowText&) = delete;
  WipedNarrowText& operator=(const WipedNarrowText&) = delete;
  std::string text;
};

}  // namespace

void ProfileSection::SetPath(const WideString& path) { path_ = NarrowLowBytes(path); }

void ProfileSection::SetSection(std::string_view name) { section_ = name; }

WideString ProfileSection::ReadValue(std::string_view key) const {
  if (key.size() >= kKeyLimit) ThrowHresult(E_FAIL);
  SecretBuffer buffer(kReadBufferBytes);  // values may be private exponents
  char* text = reinterpret_cast<char*>(buffer.data());
  const std::size_t count =
      platform::ReadProfileValue(path_, section_, std::string(key), text, buffer.size());
  // A value that filled the buffer may have been cut.
  if (count >= buffer.size() - 1) ThrowHresult(E_FAIL);
  return WidenLatin1(text, count);
}

void ProfileSection::CheckWritable(std::string_view key, const WideString& value) {
  if (key.size() >= kKeyLimit || value.Length() >= kValueLimit) ThrowHresult(E_FAIL);
}

void ProfileSection::WriteValues(std::span<const Entry> entries) const {
  for (const Entry& entry : entries) CheckWritable(entry.key, *entry.value);
  for (const Entry& entry : entries) WriteValue(entry.key, *entry.value);
}

void ProfileSection::WriteValue(std::string_view key, const WideString& value) const {
  CheckWritable(key, value);
  const WipedNarrowText narrow(value);  // may be a private exponent
  const std::uint32_t code =
      platform::WriteProfileValue(path_, section_, std::string(key), narrow.text);
  if (code != 0) ThrowWin32(code);
}

