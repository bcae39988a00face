// Writing "SecurityMediaID": the current contact of the open key file, of
// whatever layout, becomes a new native key file, which the medium then uses.
// Writing "StandardMediaID" makes every contact a new standard key file
// instead, for other home-banking programs.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "keyfile/native_copy.h"
#include "keyfile/standard_key_file.h"
#include "keyfile/standard_layout.h"
#include "medium/media_identifier.h"
#include "medium/security_medium.h"
#include "platform/file.h"
#include "support/errors.h"

namespace vmzim::medium {

namespace {

// The narrow path of the new file. Where the file system ignores case, the
// path is lowered; where case counts it stays as given, so that the
// identifier as the host gave it names the file. A path that the identifier
// would not name again is refused with E_INVALIDARG before anything is
// made: a longer one (cut, it made a file that Authenticate never opens),
// and one with "?", where Authenticate's path ends and the query begins.
std::string NewKeyFilePath(const support::WideString& identifier) {
  std::string path = NarrowPathText(identifier);
  if (path.size() > facts::kMaxNewKeyFilePath || IdentifierPath(path).size() != path.size()) {
    support::ThrowHresult(E_INVALIDARG);
  }
  if (platform::FileNamesIgnoreCase()) {
    for (char& c : path) c = LowerAsciiLetter(c);
  }
  return path;
}

// The profile named by the query value "Profile": 2 when absent, 2 or 10,
// E_INVALIDARG for anything else.
keyfile::StandardProfile RequestedProfile(std::string_view identifier) {
  const std::optional<std::string_view> value = QueryValue(identifier, "Profile");
  if (!value || *value == "2") return keyfile::standard_layout::kProfileRdh2;
  if (*value == "10") return keyfile::standard_layout::kProfileRdh10;
  support::ThrowHresult(E_INVALIDARG);
}

}  // namespace

// On success the new file is the medium's key file (the old one closed) and
// securityMediaId_ is the identifier as given. On failure the medium keeps
// its key file and identifier: a path the identifier would not open again
// fails with E_INVALIDARG, the extension check with E_NOTIMPL, an existing
// file with E_FAIL, a failing system call with its own code (for instance
// HRESULT_FROM_WIN32(ERROR_DISK_FULL)), and the new file appears whole or
// not at all (CreateNativeCopy), so no file with part of the keys stays
// behind.
void SecurityMedium::SaveAsNativeKeyFile(const support::WideString& identifier) {
  keyfile::KeyFile& source = OpenKeyFile();
  const std::string path = NewKeyFilePath(identifier);
  if (!facts::HasNativeKeyFileExtension(path)) support::ThrowHresult(E_NOTIMPL);

  std::unique_ptr<keyfile::KeyFile> target = keyfile::CreateNativeCopy(source, path, env_);
  support::WideString newIdentifier(identifier);
  keyFile_ = std::move(target);
  securityMediaId_ = std::move(newIdentifier);
}

// The identifier is a path and, after "?", the query value "Profile" (2 or
// 10). On success the new file is the medium's key file and
// securityMediaId_ is its path; on failure the medium keeps its key file and
// identifier: E_INVALIDARG for another profile or an identifier above 260
// characters, E_FAIL for an existing file or a failing random source, and
// the new file appears whole or not at all (CreateStandardCopy). Each copy
// gets a salt of its own.
void SecurityMedium::SaveAsStandardKeyFile(const support::WideString& identifier) {
  keyfile::KeyFile& source = OpenKeyFile();
  if (identifier.Length() > kMaxMediaIdentifierLength) support::ThrowHresult(E_INVALIDARG);
  const std::string narrow = NarrowPathText(identifier);
  const keyfile::StandardProfile profile = RequestedProfile(narrow);
  const std::string path = NewKeyFilePath(support::WidenLatin1(IdentifierPath(narrow)));

  const keyfile::standard_protection::NewFileKeys keys = keyfile::DeriveStandardCopyKeys(
      profile,
      std::span<const std::uint8_t>(standardCopyPassphrase_.data(),
                                    standardCopyPassphrase_.size()),
      env_.random);
  std::unique_ptr<keyfile::KeyFile> target =
      keyfile::CreateStandardCopy(source, path, keys, env_);
  support::WideString newIdentifier = support::WidenLatin1(IdentifierPath(narrow));
  keyFile_ = std::move(target);
  securityMediaId_ = std::move(newIdentifier);
}

}  // namespace vmzim::medium
