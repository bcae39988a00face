// The folders of the tools, on both platforms: a new folder and a private
// temporary one, their removal with the files in them, and the system's
// text for the codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixtures/temp_folder.h"
#include "platform/error_text.h"
#include "platform/folder.h"
#include "platform/path.h"

using namespace vmzim;
using namespace vmzim::platform;

namespace {

// Checks folder creation and removal by their effect on disk, asking KindOfPath or listing the
// parent after each step. The first test works inside a fixture folder. The second gets its
// folders from the platform code itself, so it has to remove them. The last needs no files: it
// only turns codes into text.
TEST(Folders, AreMadeOnceAndRemovedWithTheirFiles) {
  fixture::TempFolder folder;
  const std::string made = folder.File("demo");
  ASSERT_EQ(platform::MakeFolder(made), 0u);
  EXPECT_EQ(platform::KindOfPath(made), platform::PathKind::Directory);
  const Win32Code again = platform::MakeFolder(made);
  // Either code is accepted for a name already taken; what matters is that the second call fails.
  EXPECT_TRUE(again == win32::kAlreadyExists || again == win32::kFileExists) << again;
  // The parent "none" does not exist, so this pins that MakeFolder makes one level and no missing
  // parents.
  EXPECT_EQ(platform::MakeFolder(folder.File("none/demo")), win32::kPathNotFound);
  // The user's own folder takes files.
  fixture::WriteFileText(platform::JoinPath(made, "a.rdh"), "a");
  fixture::WriteFileText(platform::JoinPath(made, "b.ini"), "b");
  platform::RemoveFolderWithFiles(made);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{});
}

TEST(Folders, PrivateTemporaryFoldersAreNewEachTime) {
  std::string first;
  std::string second;
  ASSERT_EQ(platform::MakePrivateTemporaryFolder("platform-test-", first), 0u);
  ASSERT_EQ(platform::MakePrivateTemporaryFolder("platform-test-", second), 0u);
  EXPECT_NE(first, second);
  for (const std::string& path : {first, second}) {
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(platform::NameOf(path).rfind("platform-test-", 0), 0u) << path;
    EXPECT_EQ(platform::KindOfPath(path), platform::PathKind::Directory) << path;
#ifndef _WIN32
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all)
        << path;
#endif
    fixture::WriteFileText(platform::JoinPath(path, "key.rdh"), "secret");
    platform::RemoveFolderWithFiles(path);
    EXPECT_EQ(platform::KindOfPath(path), platform::PathKind::Missing) << path;
  }
}

TEST(ErrorText, IsTheSystemsTextOrTheCode) {
  for (const Win32Code code : {win32::kFileNotFound, win32::kAccessDenied, win32::kSharingViolation,
                               win32::kFileExists, win32::kDiskFull}) {
    const std::string text = platform::ErrorText(code);
    EXPECT_FALSE(text.empty()) << code;
    // "error " and the decimal number is the fallback for codes without a text, so a known code
    // must not give it.
    EXPECT_NE(text, "error " + std::to_string(code)) << "the system has a text for " << code;
    EXPECT_NE(text.back(), '\n') << code;
    EXPECT_NE(text.back(), '.') << code;
  }
  EXPECT_NE(platform::ErrorText(win32::kFileNotFound), platform::ErrorText(win32::kAccessDenied));
  // 0x2000FFFF is 536870912 + 65535 = 536936447, printed as unsigned decimal.
  EXPECT_EQ(platform::ErrorText(0x2000FFFFu), "error 536936447");
}

}  // namespace
