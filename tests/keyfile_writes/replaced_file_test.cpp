// A key file replaced or moved under an open key-file object, with the
// system's files: the object finds that its path no longer names the file
// it holds and writes nothing (HRESULT_FROM_WIN32(ERROR_NOT_READY)), so a
// change never lands in a file that nobody finds again; and an INI file
// that became a symbolic link is not written through it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "fixtures/failure.h"
#include "fixtures/scratch_file.h"
#include "fixtures/temp_folder.h"
#include "fixtures/test_keys.h"
#include "keyfile/ini_key_file.h"
#include "keyfile/native_key_file.h"
#include "support/hresult.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;
using namespace vmzim::keyfile;

namespace {

using fixture::CatchFailure;
using fixture::Failure;
using fixture::TestKeyRecord;
namespace fs = std::filesystem;

const Failure kNotReady(HresultFromWin32(win32::kNotReady));

void MakeNativeFile(const std::string& path) {
  CreateNativeKeyFile(
      path,
      [](NativeKeyFile& keys) {
        keys.ChangePassphrase(Wide(u"Geheim"));
        keys.PutKey(TestKeyRecord(1, KeyStatus::Active, 1, 1), kUserSignatureKey, true);
      },
      SystemEnvironment());
}

std::unique_ptr<NativeKeyFile> LoadNative(const std::string& path) {
  auto keys = std::make_unique<NativeKeyFile>(fixture::OpenExclusive(path), SystemEnvironment());
  keys->Load(WidenLatin1(path), WideString(), Wide(u"Geheim"));
  return keys;
}

// What a tool does to the file under its name; false where the system
// refuses it while the key file is held (Windows refuses all of them).
struct Replacement {
  const char* what;
  std::function<bool(const std::string& path)> apply;
};

bool Succeeded(const std::error_code& error) { return !error; }

const Replacement kReplacements[] = {
    {"a copy moved over it (cp k k.tmp && mv k.tmp k)",
     [](const std::string& path) {
       std::error_code error;
       fs::copy_file(path, path + ".tmp", error);
       if (error) return false;
       fs::rename(path + ".tmp", path, error);
       if (error) fs::remove(path + ".tmp");
       return Succeeded(error);
     }},
    {"moved away, another file moved in",
     [](const std::string& path) {
       std::error_code error;
       fs::rename(path, path + ".old", error);
       if (error) return false;
       fixture::WriteFileText(path, "somebody else's file");
       return true;
     }},
    {"moved away",
     [](const std::string& path) {
       std::error_code error;
       fs::rename(path, path + ".old", error);
       return Succeeded(error);
     }},
};

// Each write of the medium, after the replacement.
const struct {
  const char* what;
  std::function<void(NativeKeyFile&)> write;
} kWrites[] = {
    {"a new key",
     [](NativeKeyFile& keys) {
       keys.PutKey(TestKeyRecord(3, KeyStatus::Inactive, 1, 2), kNewUserSignatureKey, true);
     }},
    {"the status", [](NativeKeyFile& keys) { keys.PutStatus(7, true); }},
    {"a text", [](NativeKeyFile& keys) { keys.PutUserID(Wide(u"USER2"), true); }},
    {"the passphrase", [](NativeKeyFile& keys) { keys.ChangePassphrase(Wide(u"neu")); }},
};

TEST(ReplacedNativeFile, IsNotWrittenThroughTheHandle) {
  for (const Replacement& replacement : kReplacements) {
    for (const auto& write : kWrites) {
      SCOPED_TRACE(std::string(replacement.what) + ", " + write.what);
      fixture::TempFolder folder;
      const std::string path = folder.File("k.rdh");
      MakeNativeFile(path);
      std::unique_ptr<NativeKeyFile> keys = LoadNative(path);
      if (!replacement.apply(path)) continue;
      const std::string atPath = fixture::ReadFileText(path);
      EXPECT_EQ(CatchFailure([&] { write.write(*keys); }), kNotReady);
      EXPECT_EQ(fixture::ReadFileText(path), atPath) << "the file under the name is untouched";
      EXPECT_EQ(CatchFailure([&] { keys->GetKey(kUserSignatureKey); }), Failure())
          << "memory serves once the file is closed";
    }
  }
}

TEST(ReplacedNativeFile, AFileLeftInPlaceIsWritten) {
  fixture::TempFolder folder;
  const std::string path = folder.File("k.rdh");
  MakeNativeFile(path);
  std::unique_ptr<NativeKeyFile> keys = LoadNative(path);
  for (const auto& write : kWrites) {
    EXPECT_EQ(CatchFailure([&] { write.write(*keys); }), Failure()) << write.what;
  }
}

#ifndef _WIN32
// An INI file that a link took the place of: the private keys would land
// in the file the link points to, which anybody may read.
TEST(ReplacedIniFile, IsNotWrittenThroughALinkThatTookItsPlace) {
  fixture::TempFolder folder;
  const std::string path = folder.File("k.ini");
  const std::string readable = folder.File("readable.txt");
  fixture::WriteFileText(path, "[RDH]\r\n");
  fixture::WriteFileText(readable, "public\n");
  ASSERT_EQ(::chmod(readable.c_str(), 0644), 0);
  IniKeyFile keys(fixture::OpenExclusive(path), SystemEnvironment());
  keys.Load(WidenLatin1(path), WideString(), WideString());

  fs::remove(path);
  fs::create_symlink(readable, path);
  EXPECT_EQ(CatchFailure([&] {
              keys.PutKey(TestKeyRecord(1, KeyStatus::Active, 1, 1), kUserSignatureKey, true);
            }),
            Failure(HresultFromWin32(win32::kAccessDenied)));
  EXPECT_EQ(fixture::ReadFileText(readable), "public\n");
  EXPECT_TRUE(keys.GetKey(kUserSignatureKey).IsEmpty()) << "memory as the file";
}

// A user who keeps the INI file behind a link from the start keeps it so.
TEST(ReplacedIniFile, ALinkThatWasThereAtLoadIsFollowedAndKept) {
  fixture::TempFolder folder;
  const std::string target = folder.File("real.ini");
  const std::string link = folder.File("k.ini");
  fixture::WriteFileText(target, "[RDH]\r\n");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  fs::create_symlink(target, link);
  IniKeyFile keys(fixture::OpenExclusive(link), SystemEnvironment());
  keys.Load(WidenLatin1(link), WideString(), WideString());
  keys.PutUserID(Wide(u"USER1"), true);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_NE(fixture::ReadFileText(target).find("UserID=USER1"), std::string::npos);
}
#endif

}  // namespace
