#include "key_file_tasks.h"

#include "facts/messages.h"
#include "failure.h"
#include "file_system.h"
#include "key_file_layout.h"
#include "platform/file.h"
#include "platform/path.h"
#include "text_codec.h"

namespace rdhtool {
namespace {

namespace platform = vmzim::platform;

constexpr std::u16string_view kSecurityMediaId = u"SecurityMediaID";
constexpr std::u16string_view kStandardMediaId = u"StandardMediaID";

// Removes a temporary file of the tool when the scope ends, unless it was
// kept (moved to its name).
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    // Best effort: the tool cleans up on every path and has nothing to report.
    if (!path_.empty()) static_cast<void>(platform::SystemFiles().RemoveFile(path_));
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& Path() const noexcept { return path_; }
  void Keep() noexcept { path_.clear(); }

 private:
  std::string path_;
};

void CheckPathLength(const std::string& path, const std::string& shown) {
  if (path.size() > kMaxNewKeyFilePath) {
    throw UsageError("the path " + shown + " is too long for a new key file: the component keeps " +
                     std::to_string(kMaxNewKeyFilePath) +
                     " characters, and the tool needs about 30 of them " +
                     "for a temporary name in the same folder");
  }
}

constexpr HRESULT kDiskFull = static_cast<HRESULT>(0x80070070u);        // ERROR_DISK_FULL
constexpr HRESULT kHandleDiskFull = static_cast<HRESULT>(0x80070027u);  // ERROR_HANDLE_DISK_FULL

// Runs the steps that make a new key file at path through temporary files:
// a failure names path, the file the user asked for, never a temporary
// one, and a full disk says so rather than which call met it.
void AsStepsTowards(const std::string& path, const std::function<void()>& steps) {
  try {
    steps();
  } catch (const ComponentFailure& failure) {
    if (failure.Hresult() == kDiskFull || failure.Hresult() == kHandleDiskFull) {
      throw ToolFailure(ExitCode::Failure,
                        "cannot create " + path + ": no space left on the device");
    }
    // The component makes the new file in one piece and reports a failed
    // write as E_FAIL without a message.
    if (failure.Hresult() == E_FAIL && !vmzim::facts::MessageIdOfText(failure.Description())) {
      throw ToolFailure(ExitCode::Failure,
                        "cannot create " + path +
                            ": the new file could not be written (is the disk full, or the "
                            "folder not writable?)");
    }
    throw ComponentFailure(failure.Operation(), failure.Hresult(), failure.Description(), path);
  }
}

}  // namespace

void CheckNewNativeKeyFilePath(const std::string& path) {
  if (!HasNativeKeyFileExtension(path)) {
    throw UsageError(
        "a native key file needs an extension beginning with .rd (for example .rdh): " + path);
  }
  CheckNewStandardKeyFilePath(path);
}

void CheckNewStandardKeyFilePath(const std::string& path) {
  if (path.find('?') != std::string::npos) {
    throw UsageError("the name of a new key file cannot contain '?': " + path);
  }
  CheckPathLength(path, path);
  CheckPathLength(fs::TemporaryNameIn(platform::FolderOf(path), ".rdh"), path);
  const std::string folder = platform::FolderOf(path);
  if (platform::KindOfPath(folder) != platform::PathKind::Directory) {
    throw ToolFailure(ExitCode::FileUnavailable, "the folder " + folder + " does not exist");
  }
  if (platform::NameIsTaken(path)) {
    throw ToolFailure(ExitCode::Failure, path + " exists already; choose a new file name");
  }
}

void WriteNewNativeKeyFile(std::unique_ptr<MediumClient> medium, const std::string& path,
                           const SecretText& newPassphrase,
                           const std::function<void(MediumClient&)>& finish) {
  const std::string folder = platform::FolderOf(path);
  fs::RemoveStaleTemporaries(folder);
  TemporaryFile copy(fs::TemporaryNameIn(folder, ".rdh"));
  try {
    AsStepsTowards(path, [&] {
      medium->PutParameter(kSecurityMediaId, BytesToUnits(copy.Path()));
      if (!newPassphrase.View().empty()) medium->ChangePassphrase(newPassphrase);
      if (finish) finish(*medium);
    });
  } catch (...) {
    medium.reset();  // closes the copy before it is removed
    throw;
  }
  medium.reset();
  fs::MoveWithoutReplacing(copy.Path(), path);
  copy.Keep();
}

void WithTemporaryNativeCopy(std::unique_ptr<MediumClient> medium, const std::string& path,
                             const std::function<void(MediumClient&)>& use) {
  const std::string folder = platform::FolderOf(path);
  fs::RemoveStaleTemporaries(folder);
  const TemporaryFile copy(fs::TemporaryNameIn(folder, ".rdh"));
  try {
    medium->PutParameter(kSecurityMediaId, BytesToUnits(copy.Path()));
    use(*medium);
  } catch (...) {
    medium.reset();  // closes the copy before it is removed
    throw;
  }
  medium.reset();
}

void WriteNewStandardKeyFile(std::unique_ptr<MediumClient> medium, const std::string& path,
                             int profile, const SecretText& newPassphrase) {
  const std::string folder = platform::FolderOf(path);
  fs::RemoveStaleTemporaries(folder);
  TemporaryFile copy(fs::TemporaryNameIn(folder, ".key"));
  try {
    medium->PutParameter(kStandardMediaId,
                         BytesToUnits(copy.Path() + "?Profile=" + std::to_string(profile)));
    if (!newPassphrase.View().empty()) medium->ChangePassphrase(newPassphrase);
  } catch (...) {
    medium.reset();
    throw;
  }
  medium.reset();
  fs::MoveWithoutReplacing(copy.Path(), path);
  copy.Keep();
}

void CreateNativeKeyFile(Component& component, const std::string& path,
                         const SecretText& passphrase,
                         const std::function<void(MediumClient&)>& finish) {
  const TemporaryFile seed(fs::TemporaryNameIn(platform::FolderOf(path), ".ini"));
  fs::WriteNewFile(seed.Path(), "[RDH]\n", path);
  auto medium = std::make_unique<MediumClient>(component);
  const SecretText noPassphrase;
  AsStepsTowards(path, [&] { medium->Authenticate(seed.Path(), noPassphrase); });
  WriteNewNativeKeyFile(std::move(medium), path, passphrase, [&](MediumClient& copy) {
    // An INI key file without a Status value reads as status 2; a new native
    // file starts at 0.
    copy.PutParameter(u"Status", u"0");
    if (finish) finish(copy);
  });
}

}  // namespace rdhtool
