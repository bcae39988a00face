// Paths as text and what a path names, on the system's files of both
// platforms: the folder and name split the tools and the component's
// clean-up agree on, and reading a file's first bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/temp_folder.h"
#include "platform/path.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace vmzim::platform;

namespace {

struct SplitCase {
  const char* path;
  const char* folder;
  const char* name;
};

TEST(Paths, FolderAndNameSplitAtTheLastSeparator) {
  const SplitCase kCases[] = {
      {"keys.rdh", ".", "keys.rdh"},
      {"a/keys.rdh", "a", "keys.rdh"},
      {"a/b/keys.rdh", "a/b", "keys.rdh"},
      {"/keys.rdh", "/", "keys.rdh"},
      {"a/", "a", ""},
#ifdef _WIN32
      {"a\\b\\keys.rdh", "a\\b", "keys.rdh"},
      {"a/b\\keys.rdh", "a/b", "keys.rdh"},
      {"C:\\keys.rdh", "C:\\", "keys.rdh"},
      {"\\keys.rdh", "\\", "keys.rdh"},
#else
      // A backslash is a character of a POSIX name.
      {"a\\keys.rdh", ".", "a\\keys.rdh"},
#endif
  };
  for (const SplitCase& c : kCases) {
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(NameOf(c.path), c.name) << c.path;
  }
}

TEST(Paths, JoinNeverDoublesASeparator) {
#ifdef _WIN32
  const std::string separator = "\\";
  EXPECT_EQ(JoinPath("C:\\", "keys.rdh"), "C:\\keys.rdh");
#else
  const std::string separator = "/";
#endif
  EXPECT_EQ(JoinPath("a", "keys.rdh"), "a" + separator + "keys.rdh");
  EXPECT_EQ(JoinPath("a/", "keys.rdh"), "a/keys.rdh");
  EXPECT_EQ(JoinPath("", "keys.rdh"), "keys.rdh");
  EXPECT_EQ(FolderOf(JoinPath("a", "keys.rdh")), "a");
}

TEST(Paths, KindsOfWhatAPathNames) {
  const fixture::TempFolder folder;
  const std::string file = folder.File("keys.rdh");
  fixture::WriteFileText(file, "[RDH]\n");
  const std::string missing = folder.File("missing.rdh");
  const std::string root = folder.Path().string();

  EXPECT_EQ(KindOfPath(file), PathKind::RegularFile);
  EXPECT_EQ(KindOfPath(root), PathKind::Directory);
  EXPECT_EQ(KindOfPath(missing), PathKind::Missing);
  EXPECT_TRUE(NameIsTaken(file));
  EXPECT_TRUE(NameIsTaken(root));
  EXPECT_FALSE(NameIsTaken(missing));
  EXPECT_FALSE(IsEmptyFolder(root));
  EXPECT_FALSE(IsEmptyFolder(file));
  EXPECT_FALSE(IsEmptyFolder(missing));
  const std::string empty = folder.File("empty");
  std::filesystem::create_directory(empty);
  EXPECT_TRUE(IsEmptyFolder(empty));
#ifndef _WIN32
  // A link whose target is gone names nothing, yet its name is taken: a
  // new file must not be made under it.
  const std::string dangling = folder.File("dangling.rdh");
  ASSERT_EQ(::symlink(missing.c_str(), dangling.c_str()), 0);
  EXPECT_EQ(KindOfPath(dangling), PathKind::Missing);
  EXPECT_TRUE(NameIsTaken(dangling));
  const std::string fifo = folder.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(KindOfPath(fifo), PathKind::Other);
#endif
}

TEST(Paths, ReadFileStartGivesTheFirstBytesOfRegularFilesOnly) {
  const fixture::TempFolder folder;
  const std::string file = folder.File("keys.rdh");
  fixture::WriteFileText(file, "0123456789");
  std::vector<std::uint8_t> bytes{1, 2, 3};

  ASSERT_EQ(ReadFileStart(file, 4, bytes), win32::kSuccess);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123");
  ASSERT_EQ(ReadFileStart(file, 64, bytes), win32::kSuccess);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789") << "a short file gives less";

  bytes = {1};
  EXPECT_NE(ReadFileStart(folder.File("missing"), 4, bytes), win32::kSuccess);
  EXPECT_TRUE(bytes.empty());
  bytes = {1};
  EXPECT_NE(ReadFileStart(folder.Path().string(), 4, bytes), win32::kSuccess);
  EXPECT_TRUE(bytes.empty());
#ifndef _WIN32
  // A FIFO without a writer would block an ordinary open and read.
  const std::string fifo = folder.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  bytes = {1};
  EXPECT_EQ(ReadFileStart(fifo, 4, bytes), win32::kAccessDenied);
  EXPECT_TRUE(bytes.empty());
#endif
}

TEST(Paths, TheExecutableFolderHoldsTheRunningProgram) {
  const std::string folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(KindOfPath(folder), PathKind::Directory);
}

}  // namespace
