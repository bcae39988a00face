// A new key file for gct-tool create: made as the component makes native
// files, a copy of an open key file (SecurityMediaID). The copy's source is
// an empty INI key file under a temporary name; the copy is finished under
// a name of its own and moved to the token's name last, never replacing a
// file, so that the name holds either nothing or the finished file.
#include <string>

#include "facts/media_identifier.h"
#include "platform/random_source.h"
#include "token.h"
#include "token_failure.h"

namespace vmzim::gwen {
namespace {

// Removes a file of the plugin when the scope ends, unless it was kept.
class ScratchFile {
 public:
  ScratchFile(platform::FileSystem& files, std::string path)
      : files_(files), path_(std::move(path)) {}
  ~ScratchFile() {
    if (!path_.empty()) files_.RemoveFile(path_);
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::string& Path() const noexcept { return path_; }
  void Keep() noexcept { path_.clear(); }

 private:
  platform::FileSystem& files_;
  std::string path_;
};

void Check(platform::Win32Code code, const std::string& what) {
  if (code != 0) {
    throw TokenFailure(
        code == platform::win32::kFileExists || code == platform::win32::kAlreadyExists
            ? GWEN_ERROR_FOUND
            : GWEN_ERROR_IO,
        what + " (error " + std::to_string(code) + ")");
  }
}

// An empty INI key file beside path: "[RDH]" and nothing else.
std::string WriteSeed(platform::FileSystem& files, const std::string& path) {
  std::string seed;
  platform::OpenFile file;
  Check(files.CreateTemporaryBeside(path, seed, file), "cannot make a file beside " + path);
  constexpr std::string_view kEmptyIniKeyFile = "[RDH]\n";
  std::size_t done = 0;
  platform::Win32Code code =
      file->WriteAt(0, kEmptyIniKeyFile.data(), kEmptyIniKeyFile.size(), done);
  if (code == 0 && done != kEmptyIniKeyFile.size()) code = platform::win32::kWriteFault;
  if (code == 0) code = file->Flush();
  file.reset();
  if (code != 0) files.RemoveFile(seed);
  Check(code, "cannot write " + seed);
  return seed;
}

// A name beside path for the copy in the making, with the extension ".rdh"
// that a new native key file needs.
std::string CopyNameBeside(const std::string& path) {
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6];
  if (!platform::ReadSystemRandom(random, sizeof(random))) {
    throw TokenFailure(GWEN_ERROR_GENERIC, "the system's random source failed");
  }
  std::string name = path + ".~new-";
  for (const unsigned char byte : random) name += kLetters[byte % (sizeof(kLetters) - 1)];
  return name + ".rdh";
}

std::u16string Units(const std::string& bytes) {
  std::u16string units;
  for (const char c : bytes) units += static_cast<char16_t>(static_cast<unsigned char>(c));
  return units;
}

}  // namespace

void CreateNativeKeyFile(Component& component, const std::string& path,
                         const SecretUnits& passphrase) {
  platform::FileSystem& files = platform::SystemFiles();
  if (files.PathExists(path)) {
    throw TokenFailure(GWEN_ERROR_FOUND, path + " exists already; choose a new file name");
  }
  const std::string copyName = CopyNameBeside(path);
  if (copyName.size() > facts::kMaxNewKeyFilePath) {
    throw TokenFailure(GWEN_ERROR_BAD_NAME,
                       "the path " + path +
                           " is too long for a new key file (the component keeps " +
                           std::to_string(facts::kMaxNewKeyFilePath) +
                           " characters, and the plugin needs 16 of them for a temporary name)");
  }
  files.RemoveStaleTemporaries(path);
  const ScratchFile seed(files, WriteSeed(files, path));
  ScratchFile copy(files, copyName);
  {
    Medium medium(component);
    medium.Authenticate(Units(seed.Path()), SecretUnits());
    medium.PutParameter(u"SecurityMediaID", Units(copy.Path()));
    if (passphrase.Size() != 0) medium.ChangePassphrase(passphrase);
    // An INI key file without a Status value reads as status 2; a new native
    // file starts at 0.
    medium.PutParameter(u"Status", u"0");
  }  // the medium closes the copy before it moves
  Check(files.MoveNoReplace(copy.Path(), path), "cannot name the new key file " + path);
  copy.Keep();
}

}  // namespace vmzim::gwen
