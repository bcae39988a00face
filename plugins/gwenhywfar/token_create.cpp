// A new key file for gct-tool create: made as the component makes native
// files, a copy of an open key file (SecurityMediaID). The copy's source is
// an empty INI key file under a temporary name; the copy is finished under
// a name of its own and moved to the token's name last, never replacing a
// file, so that the name holds either nothing or the finished file.
#include <string>

#include "facts/media_identifier.h"
#include "platform/file.h"
#include "platform/temporary_name.h"
#include "token.h"
#include "token_failure.h"

namespace vmzim::gwen {
namespace {

void Check(platform::Win32Code code, const std::string& what) {
  if (code != 0) {
    throw TokenFailure(
        code == platform::win32::kFileExists || code == platform::win32::kAlreadyExists
            ? GWEN_ERROR_FOUND
            : GWEN_ERROR_IO,
        what + " (error " + std::to_string(code) + ")");
  }
}

// The characters that the temporary names beside path add to it: a claim
// with an extension, and the component's own name beside that.
constexpr std::size_t kTemporaryNameLength =
    platform::kTemporaryClaimLength + 4 + platform::kTemporaryClaimLength;

// An empty INI key file under a name claimed beside path: "[RDH]" and
// nothing else.
void WriteSeed(platform::FileSystem& files, const std::string& path,
               platform::ClaimedTemporaryName& seed) {
  Check(seed.Claim(files, path, ".ini"), "cannot make a file beside " + path);
  platform::OpenFile file;
  Check(files.CreateNewFile(seed.Path(), file), "cannot make a file beside " + path);
  constexpr std::string_view kEmptyIniKeyFile = "[RDH]\n";
  std::size_t done = 0;
  platform::Win32Code code =
      file->WriteAt(0, kEmptyIniKeyFile.data(), kEmptyIniKeyFile.size(), done);
  if (code == 0 && done != kEmptyIniKeyFile.size()) code = platform::win32::kWriteFault;
  if (code == 0) code = file->Flush();
  Check(code, "cannot write " + seed.Path());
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
  if (path.size() + kTemporaryNameLength > facts::kMaxNewKeyFilePath) {
    throw TokenFailure(GWEN_ERROR_BAD_NAME,
                       "the path " + path +
                           " is too long for a new key file (the component keeps " +
                           std::to_string(facts::kMaxNewKeyFilePath) +
                           " characters, and the plugin needs " +
                           std::to_string(kTemporaryNameLength) + " of them for temporary names)");
  }
  files.RemoveStaleTemporaries(path);
  // Both names are held for this call, so that no clean-up takes the seed
  // or the copy while the component has them closed; the copy carries the
  // extension ".rdh" that a new native key file needs.
  platform::ClaimedTemporaryName seed;
  WriteSeed(files, path, seed);
  platform::ClaimedTemporaryName copy;
  Check(copy.Claim(files, path, ".rdh"), "cannot make a file beside " + path);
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
