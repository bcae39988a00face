// The file contract that the key-file store relies on, on both platforms:
// exclusive opens (within one process and across processes), the Win32
// codes of failures, positioned reads and writes, and the presence check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "child_process.h"
#include "fixtures/failure.h"
#include "fixtures/temp_folder.h"
#include "platform/file.h"
#include "support/hresult.h"

namespace {

using fixture::CatchFailure;
using fixture::Failure;
using platform::FileHandle;

const Failure kFileNotFound{HresultFromWin32(win32::kFileNotFound)};          // 0x80070002
const Failure kPathNotFound{HresultFromWin32(win32::kPathNotFound)};          // 0x80070003
const Failure kAccessDenied{HresultFromWin32(win32::kAccessDenied)};          // 0x80070005
const Failure kInvalidHandle{HresultFromWin32(win32::kInvalidHandle)};        // 0x80070006
const Failure kSharingViolation{HresultFromWin32(win32::kSharingViolation)};  // 0x80070020
const Failure kFileExists{HresultFromWin32(win32::kFileExists)};              // 0x80070050

constexpr char kChildPathVariable[] = "VMZIM_PLATFORM_FILES_CHILD_PATH";
constexpr char kChildTest[] = "FileHandleChild.DISABLED_OpensTheFileGiven";

std::string MakeFile(const fixture::TempFolder& folder, const char* name, std::string_view text) {
  const std::string path = folder.File(name);
  fixture::WriteFileText(path, text);
  return path;
}

Failure OpenFailure(const std::string& path) {
  return CatchFailure([&] { FileHandle file = FileHandle::OpenExclusive(path); });
}

TEST(FileHandle, OpenFailuresGiveTheWin32Codes) {
  fixture::TempFolder folder;
  const struct {
    const char* what;
    std::string path;
    Failure expected;
  } kCases[] = {
      {"missing file", folder.File("missing.key"), kFileNotFound},
      {"missing folder", folder.File("no-folder/missing.key"), kPathNotFound},
      {"a folder", folder.Path().string(), kAccessDenied},
  };
  for (const auto& c : kCases) EXPECT_EQ(OpenFailure(c.path), c.expected) << c.what;
}

TEST(FileHandle, CreateNewMakesAnEmptyFileAndRefusesAnExistingOne) {
  fixture::TempFolder folder;
  const std::string path = folder.File("new.key");
  FileHandle created = FileHandle::CreateNew(path);
  EXPECT_TRUE(created.IsOpen());
  EXPECT_EQ(created.Size(), 0u);
  created.Close();
  EXPECT_EQ(CatchFailure([&] { FileHandle again = FileHandle::CreateNew(path); }), kFileExists);
  EXPECT_EQ(CatchFailure([&] { FileHandle f = FileHandle::CreateNew(folder.File("no/x.key")); }),
            kPathNotFound);
}

TEST(FileHandle, SecondExclusiveOpenInOneProcessFails) {
  fixture::TempFolder folder;
  const std::string path = MakeFile(folder, "held.key", "key file");
  FileHandle first = FileHandle::OpenExclusive(path);
  EXPECT_EQ(OpenFailure(path), kSharingViolation);
  first.Close();
  EXPECT_EQ(OpenFailure(path), Failure());

  // A newly created file is held the same way.
  const std::string created = folder.File("created.key");
  FileHandle creator = FileHandle::CreateNew(created);
  EXPECT_EQ(OpenFailure(created), kSharingViolation);
}

// Run only as the child of the test below: opens the file named by the
// environment and records the HRESULT beside it.
TEST(FileHandleChild, DISABLED_OpensTheFileGiven) {
  const char* path = std::getenv(kChildPathVariable);
  if (path == nullptr) GTEST_SKIP() << "runs as a child process only";
  const Failure failure = OpenFailure(path);
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(failure.hr));
  fixture::WriteFileText(std::string(path) + ".result", text);
}

TEST(FileHandle, SecondExclusiveOpenFromAnotherProcessFails) {
  fixture::TempFolder folder;
  const std::string path = MakeFile(folder, "shared.key", "key file");
  const std::string result = path + ".result";
  {
    FileHandle held = FileHandle::OpenExclusive(path);
    ASSERT_EQ(platform_test::RunTestInChild(kChildTest, kChildPathVariable, path), 0);
    EXPECT_EQ(fixture::ReadFileText(result), "0x80070020");
  }
  ASSERT_EQ(platform_test::RunTestInChild(kChildTest, kChildPathVariable, path), 0);
  EXPECT_EQ(fixture::ReadFileText(result), "0x00000000");
}

TEST(FileHandle, ReadsAndWritesAtAbsoluteOffsets) {
  fixture::TempFolder folder;
  FileHandle file = FileHandle::CreateNew(folder.File("offsets.key"));
  EXPECT_EQ(file.WriteAt(10, "abc", 3), 3u);
  EXPECT_EQ(file.WriteAt(2, "Z", 1), 1u);
  EXPECT_EQ(file.Size(), 13u);
  file.Flush();

  char all[20];
  std::memset(all, '#', sizeof all);
  ASSERT_EQ(file.ReadAt(0, all, sizeof all), 13u);  // fewer only at the end
  EXPECT_EQ(std::string(all, 13), std::string("\0\0Z\0\0\0\0\0\0\0abc", 13));
  char tail[8];
  EXPECT_EQ(file.ReadAt(11, tail, sizeof tail), 2u);
  EXPECT_EQ(std::string(tail, 2), "bc");
  EXPECT_EQ(file.ReadAt(100, tail, sizeof tail), 0u);
}

TEST(FileHandle, ClosedHandleFailsWithInvalidHandle) {
  fixture::TempFolder folder;
  FileHandle closed = FileHandle::CreateNew(folder.File("closed.key"));
  closed.Close();
  EXPECT_FALSE(closed.IsOpen());
  FileHandle neverOpened;
  FileHandle source = FileHandle::CreateNew(folder.File("moved.key"));
  FileHandle target = std::move(source);
  char byte = 0;
  for (FileHandle* file : {&closed, &neverOpened, &source}) {
    EXPECT_EQ(CatchFailure([&] { file->ReadAt(0, &byte, 1); }), kInvalidHandle);
    EXPECT_EQ(CatchFailure([&] { file->WriteAt(0, &byte, 1); }), kInvalidHandle);
    EXPECT_EQ(CatchFailure([&] { file->Size(); }), kInvalidHandle);
    EXPECT_EQ(CatchFailure([&] { file->Flush(); }), kInvalidHandle);
    file->Close();  // closing twice is harmless
  }
  EXPECT_TRUE(target.IsOpen());
}

TEST(FileHandle, MoveAssignmentClosesTheOldFile) {
  fixture::TempFolder folder;
  const std::string first = MakeFile(folder, "first.key", "1");
  const std::string second = MakeFile(folder, "second.key", "2");
  FileHandle file = FileHandle::OpenExclusive(first);
  file = FileHandle::OpenExclusive(second);
  EXPECT_EQ(OpenFailure(first), Failure());
  EXPECT_EQ(OpenFailure(second), kSharingViolation);
}

TEST(PathExists, FindsFilesEvenWhileTheyAreHeld) {
  fixture::TempFolder folder;
  const std::string path = MakeFile(folder, "present.key", "x");
  EXPECT_TRUE(platform::PathExists(path));
  {
    FileHandle held = FileHandle::OpenExclusive(path);
    EXPECT_TRUE(platform::PathExists(path));
  }
  EXPECT_FALSE(platform::PathExists(folder.File("absent.key")));
  EXPECT_FALSE(platform::PathExists(folder.File("no-folder/absent.key")));
  EXPECT_FALSE(platform::PathExists(""));

  EXPECT_EQ(platform::RemoveFile(path), 0u);
  EXPECT_FALSE(platform::PathExists(path));
  EXPECT_EQ(platform::RemoveFile(path), win32::kFileNotFound);
}

}  // namespace
