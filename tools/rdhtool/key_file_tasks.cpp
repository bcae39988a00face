#include "key_file_tasks.h"

#include "facts/messages.h"
#include "failure.h"
#include "key_file_layout.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/temporary_name.h"
#include "text_codec.h"

namespace rdhtool {
namespace {

namespace platform = vmzim::platform;

constexpr std::u16string_view kSecurityMediaId = u"SecurityMediaID";
constexpr std::u16string_view kStandardMediaId = u"StandardMediaID";

platform::FileSystem& Files() noexcept { return platform::SystemFiles(); }

// The extensions of the tool's temporary files beside a new key file: the
// component makes a native key file only under a name whose extension
// begins with ".rd", and the others keep their kind in view.
constexpr std::string_view kNativeCopyExtension = ".rdh";
constexpr std::string_view kStandardCopyExtension = ".key";
constexpr std::string_view kSeedExtension = ".ini";

// A name beside path, held for this run (platform::ClaimedTemporaryName):
// the component makes, closes and reopens the file under it, and no other
// run removes it meanwhile, while one that was killed leaves it to the next
// run's clean-up. The file under the name goes when the object does,
// unless it was kept (moved to path). A failure names path as the file the
// tool was making, unless it is a copy beside an existing one.
class TemporaryFile {
 public:
  TemporaryFile(const std::string& path, std::string_view extension, bool beside = false) {
    if (const platform::Win32Code code = name_.Claim(Files(), path, extension); code != 0) {
      throw ToolFailure(ExitCode::Failure,
                        (beside ? "cannot create a temporary copy beside " : "cannot create ") +
                            path + ": " + FileErrorText(code));
    }
  }
  const std::string& Path() const noexcept { return name_.Path(); }
  void Keep() noexcept { name_.Keep(); }

 private:
  platform::ClaimedTemporaryName name_;
};

// The most characters a temporary name beside a new key file adds to the
// key file's path: the tool's claim and its extension, and the component's
// own temporary name beside that, under which it builds the file.
constexpr std::size_t kTemporaryNameLength =
    platform::kTemporaryClaimLength + kNativeCopyExtension.size() + platform::kTemporaryClaimLength;
// The longest name of a file in a folder on the file systems the tool runs
// on (NAME_MAX; NTFS and FAT allow as many).
constexpr std::size_t kMaxFileNameLength = 255;

void CheckPathLength(const std::string& path) {
  if (path.size() + kTemporaryNameLength > kMaxNewKeyFilePath) {
    throw UsageError("the path " + path + " is too long for a new key file: the component keeps " +
                     std::to_string(kMaxNewKeyFilePath) + " characters, and the tool needs " +
                     std::to_string(kTemporaryNameLength) +
                     " of them for temporary names beside the new file");
  }
  if (platform::NameOf(path).size() + kTemporaryNameLength > kMaxFileNameLength) {
    throw UsageError("the name of " + path + " is too long for a new key file: a file name has " +
                     std::to_string(kMaxFileNameLength) + " characters at most, and the tool needs " +
                     std::to_string(kTemporaryNameLength) +
                     " of them for temporary names beside the new file");
  }
}

// Moves the finished file at from to its name path, never replacing a file.
void MoveIntoPlace(const std::string& from, const std::string& path) {
  const platform::Win32Code code = Files().MoveNoReplace(from, path);
  if (code == platform::win32::kFileExists || code == platform::win32::kAlreadyExists) {
    throw ToolFailure(ExitCode::Failure, path + " exists already; nothing was replaced");
  }
  if (code != 0) {
    throw ToolFailure(ExitCode::Failure,
                      "cannot move the new file to " + path + ": " + FileErrorText(code));
  }
}

// Creates the new file path, owner-only, holding content; a failure names
// shownAs.
void WriteNewFile(const std::string& path, std::string_view content, const std::string& shownAs) {
  platform::OpenFile file;
  platform::Win32Code code = Files().CreateNewFile(path, file);
  std::size_t done = 0;
  if (code == 0) code = file->WriteAt(0, content.data(), content.size(), done);
  if (code != 0) {
    throw ToolFailure(ExitCode::Failure, "cannot create " + shownAs + ": " + FileErrorText(code));
  }
  if (done != content.size()) {
    throw ToolFailure(ExitCode::Failure,
                      "cannot create " + shownAs + ": the disk took fewer bytes");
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
  CheckPathLength(path);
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
  Files().RemoveStaleTemporaries(path);
  TemporaryFile copy(path, kNativeCopyExtension);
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
  MoveIntoPlace(copy.Path(), path);
  copy.Keep();
}

void WithTemporaryNativeCopy(std::unique_ptr<MediumClient> medium, const std::string& path,
                             const std::function<void(MediumClient&)>& use) {
  Files().RemoveStaleTemporaries(path);
  const TemporaryFile copy(path, kNativeCopyExtension, true);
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
  Files().RemoveStaleTemporaries(path);
  TemporaryFile copy(path, kStandardCopyExtension);
  try {
    medium->PutParameter(kStandardMediaId,
                         BytesToUnits(copy.Path() + "?Profile=" + std::to_string(profile)));
    if (!newPassphrase.View().empty()) medium->ChangePassphrase(newPassphrase);
  } catch (...) {
    medium.reset();
    throw;
  }
  medium.reset();
  MoveIntoPlace(copy.Path(), path);
  copy.Keep();
}

void CreateNativeKeyFile(Component& component, const std::string& path,
                         const SecretText& passphrase,
                         const std::function<void(MediumClient&)>& finish) {
  const TemporaryFile seed(path, kSeedExtension);
  WriteNewFile(seed.Path(), "[RDH]\n", path);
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
