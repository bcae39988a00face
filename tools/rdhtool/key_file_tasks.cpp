#include "key_file_tasks.h"

#include <memory>

#include "failure.h"
#include "file_system.h"
#include "key_file_layout.h"
#include "text_codec.h"

namespace rdhtool {
namespace {

constexpr std::u16string_view kSecurityMediaId = u"SecurityMediaID";

// Removes a temporary directory and its files when the scope ends.
class TemporaryDirectory {
 public:
  TemporaryDirectory() : path_(fs::MakePrivateTemporaryDirectory("rdhtool-")) {}
  ~TemporaryDirectory() { fs::RemoveDirectoryWithFiles(path_); }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::string& Path() const noexcept { return path_; }

 private:
  std::string path_;
};

}  // namespace

void CheckNewNativeKeyFilePath(const std::string& path) {
  if (!HasNativeKeyFileExtension(path)) {
    throw UsageError("a native key file needs an extension beginning with .rd (for example .rdh): " +
                     path);
  }
  if (path.find('?') != std::string::npos) {
    throw UsageError("the name of a new key file cannot contain '?': " + path);
  }
  if (fs::Exists(path)) {
    throw ToolFailure(ExitCode::Failure, path + " exists already; choose a new file name");
  }
}

void CreateEmptyNativeKeyFile(Component& component, const std::string& path,
                              const SecretText& passphrase) {
  const TemporaryDirectory directory;
  const std::string seed = fs::JoinPath(directory.Path(), "empty.ini");
  fs::WriteNewFile(seed, "[RDH]\n");
  auto medium = std::make_unique<MediumClient>(component);
  const SecretText noPassphrase;
  medium->Authenticate(seed, noPassphrase);
  // An INI key file without a Status value reads as status 2; a new native
  // file starts at 0.
  medium->PutParameter(u"Status", u"0");
  SaveAsNativeKeyFile(medium, path, &passphrase);
}

void SaveAsNativeKeyFile(std::unique_ptr<MediumClient>& medium, const std::string& path,
                         const SecretText* newPassphrase) {
  medium->PutParameter(kSecurityMediaId, BytesToUnits(path));
  if (newPassphrase == nullptr || newPassphrase->View().empty()) return;
  try {
    medium->ChangePassphrase(*newPassphrase);
  } catch (...) {
    medium.reset();  // closes the new file before it is removed
    fs::RemoveFile(path);
    throw;
  }
}

}  // namespace rdhtool
