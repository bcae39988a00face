// Authenticate: binds the medium to the key file that a security media
// identifier names.
#include <utility>

#include "keyfile/file_io.h"
#include "medium/key_file_format.h"
#include "medium/media_identifier.h"
#include "medium/security_medium.h"
#include "support/errors.h"

namespace vmzim::medium {

namespace {

// Opens the key file for reading and writing, shared with nobody. A missing
// file fails with Error(0x80070002, FileNotFound); any other system error
// with its HRESULT_FROM_WIN32 value and no message.
platform::OpenFile OpenKeyFileExclusive(platform::FileSystem& files, const std::string& path) {
  platform::OpenFile file;
  const platform::Win32Code code = files.OpenExclusive(path, file);
  if (code == platform::win32::kFileNotFound)
    support::ThrowMessage(support::HresultFromWin32(code), support::MessageId::FileNotFound);
  keyfile::ThrowIfWin32Error(code);
  return file;
}

FormatProbe ReadFormatProbe(platform::RandomAccessFile& file) {
  FormatProbe probe{};
  std::size_t done = 0;
  keyfile::ThrowIfWin32Error(file.ReadAt(0, probe.data(), probe.size(), done));
  return probe;
}

}  // namespace

// Whatever the outcome, the key file open before is closed; only success
// leaves the medium authenticated. securityMediaId_ takes the new identifier
// at once, userName_ once the identifier has passed the length test.
void SecurityMedium::Authenticate(const support::WideString& identifier,
                                  const support::WideString& passphrase) {
  keyFile_.reset();
  standardCopyPassphrase_.Clear();
  securityMediaId_ = identifier;
  if (identifier.Length() > kMaxMediaIdentifierLength) support::ThrowHresult(E_INVALIDARG);

  const std::string narrowIdentifier = NarrowPathText(identifier);
  userName_ = support::WidenLatin1(UserNameFromIdentifier(narrowIdentifier));
  const std::string path(IdentifierPath(narrowIdentifier));
  queryContactIndex_ = QueryContactIndex(narrowIdentifier);

  LoadKeyFile(path, passphrase);
}

void SecurityMedium::LoadKeyFile(const std::string& path, const support::WideString& passphrase) {
  platform::OpenFile file = OpenKeyFileExclusive(env_.files, path);
  const KeyFileFormat format = DetectKeyFileFormat(ReadFormatProbe(*file));
  std::unique_ptr<keyfile::KeyFile> keyFile = MakeKeyFile(format, std::move(file), env_);
  keyFile->Load(support::WidenLatin1(path), userName_, passphrase);
  support::SecretBuffer copyPassphrase = support::NarrowLowBytesSecret(passphrase);
  // A PSID file leaves its last contact current, a standard file its first;
  // a ContactIndex beyond the contacts keeps it so, as one of 0 or below does.
  if ((format == KeyFileFormat::Psid || format == KeyFileFormat::Standard) &&
      queryContactIndex_ > 0 && queryContactIndex_ <= keyFile->ContactCount()) {
    keyFile->SelectContact(queryContactIndex_);
  }
  keyFile_ = std::move(keyFile);
  standardCopyPassphrase_ = std::move(copyPassphrase);
}

}  // namespace vmzim::medium
