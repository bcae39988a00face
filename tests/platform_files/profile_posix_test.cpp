// Properties of the POSIX profile-file implementation beyond the texts the
// Windows functions produce: other lines and their line ends stay as they
// were, files are replaced whole, and modes, owners and links are kept.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixtures/temp_folder.h"
#include "platform/profile_file.h"
#include "support/hresult.h"

namespace {

// Drives WriteProfileValue on real files and reads back bytes, modes and links. Each test prepares
// a file, makes one or more writes and compares what is on disk, since a success code alone would
// not show a lost line or a changed mode. ModeOf gives the permission bits without the file type,
// so a regular file's 0100640 compares as 0640.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

struct KeptLinesCase {
  const char* what;
  std::string_view before;
  const char* key;
  const char* value;
  std::string_view after;
};

// Section RDH is written in each row. In the first, "B = two  " becomes "B=2": the blanks around
// the name and value go, the line feed stays. In the third, the new line takes "\n" from the first
// line although the line before it ends in "\r\n". The fourth finds "A" by the key "a" and keeps
// the file's spelling; the last does the same with "NOEQ".
const KeptLinesCase kKeptLines[] = {
    {"line feeds stay, blank lines and comments too",
     "[RDH]\nA=1\n\n; comment\nB = two  \n[X]\nC=3\n", "B", "2",
     "[RDH]\nA=1\n\n; comment\nB=2\n[X]\nC=3\n"},
    {"a new key after the last line of the section, before blank lines",
     "[RDH]\r\nA=1\r\n\r\n[X]\r\nC=3\r\n", "B", "2", "[RDH]\r\nA=1\r\nB=2\r\n\r\n[X]\r\nC=3\r\n"},
    {"new lines end like the first line", "[RDH]\nA=1\r\n", "B", "2", "[RDH]\nA=1\r\nB=2\n"},
    {"a replaced line keeps its line end", "[RDH]\r\nA=1\nB=2\r\n", "a", "3",
     "[RDH]\r\nA=3\nB=2\r\n"},
    {"a name alone gets its value", "[RDH]\r\n  noeq  \r\n", "NOEQ", "v", "[RDH]\r\nnoeq=v\r\n"},
};

TEST(PosixWriteProfileString, LeavesOtherLinesAsTheyWere) {
  for (const KeptLinesCase& c : kKeptLines) {
    fixture::TempFolder folder;
    const std::string path = folder.File("kept.ini");
    fixture::WriteFileText(path, c.before);
    EXPECT_EQ(platform::WriteProfileValue(path, "RDH", c.key, c.value), 0u) << c.what;
    EXPECT_EQ(fixture::ReadFileText(path), c.after) << c.what;
  }
}

TEST(PosixWriteProfileString, ReplacesTheFileWholeAndKeepsItsMode) {
  fixture::TempFolder folder;
  const std::string created = folder.File("new.ini");
  ASSERT_EQ(platform::WriteProfileValue(created, "RDH", "A", "1"), 0u);
  // A file that did not exist before is readable and writable by its owner only.
  EXPECT_EQ(ModeOf(created), 0600u);

  const std::string existing = folder.File("existing.ini");
  fixture::WriteFileText(existing, "[RDH]\r\nA=1\r\n");
  // 0640 differs from the 0600 of new files, so a replacement that took the default mode would
  // fail below.
  ASSERT_EQ(::chmod(existing.c_str(), 0640), 0);
  ASSERT_EQ(platform::WriteProfileValue(existing, "RDH", "A", "2"), 0u);
  EXPECT_EQ(ModeOf(existing), 0640u);

  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    static_cast<void>(entry);
    ++entries;
  }
  // The two are new.ini and existing.ini.
  EXPECT_EQ(entries, 2u) << "no temporary file stays behind";
}

TEST(PosixWriteProfileString, WritesThroughSymbolicLinks) {
  fixture::TempFolder folder;
  const std::string target = folder.File("target.ini");
  const std::string link = folder.File("link.ini");
  fixture::WriteFileText(target, "[RDH]\r\nA=1\r\n");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(platform::WriteProfileValue(link, "RDH", "A", "2"), 0u);
  // is_symlink looks at the link itself. Renaming a new file over the link's name would leave a
  // regular file here and A=1 in the target.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(fixture::ReadFileText(target), "[RDH]\r\nA=2\r\n");
}

TEST(PosixWriteProfileString, ReadOnlyFilesAreNotReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write read-only files";
  fixture::TempFolder folder;
  const std::string path = folder.File("readonly.ini");
  fixture::WriteFileText(path, "[RDH]\r\nA=1\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  // Renaming over a file needs write permission on the folder, not on the file, so the refusal
  // must come from a check of the file itself.
  EXPECT_EQ(platform::WriteProfileValue(path, "RDH", "A", "2"), win32::kAccessDenied);
  EXPECT_EQ(fixture::ReadFileText(path), "[RDH]\r\nA=1\r\n");
}

}  // namespace
