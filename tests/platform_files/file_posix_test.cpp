// Properties of the POSIX files that Windows has by nature: private new
// files, no waiting on special files, descriptors that programs do not
// inherit, modes and links kept by a replacement, one errno mapping.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/temp_folder.h"
#include "platform/error_text.h"
#include "platform/file.h"
#include "platform/posix/win32_error.h"

using namespace vmzim;
using namespace vmzim::platform;

namespace {

using platform::OpenFile;

platform::FileSystem& Files() { return platform::SystemFiles(); }

// stat follows links, so for a link this is the mode of the file it names. The mask drops the file
// type and keeps the permission bits with setuid, setgid and sticky.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

TEST(PosixFiles, NewFilesAreReadableByTheirOwnerOnly) {
  fixture::TempFolder folder;
  // With no umask, the modes seen below are the ones the code asked for. Under a mask of 077 even
  // a file created with 0666 would show 0600 and the test would prove nothing.
  const mode_t previous = ::umask(0);
  std::string temporary;
  OpenFile file;
  const platform::Win32Code created =
      Files().CreateTemporaryBeside(folder.File("new.rdh"), temporary, file);
  const platform::Win32Code replaced = Files().ReplaceContent(folder.File("new.ini"), "[RDH]");
  ::umask(previous);
  // Asserted only after the umask is restored, because a failing ASSERT leaves the function at
  // once and would leave the mask at 0 for later tests.
  ASSERT_EQ(created, 0u);
  ASSERT_EQ(replaced, 0u);
  EXPECT_EQ(ModeOf(temporary), 0600u);
  EXPECT_EQ(ModeOf(folder.File("new.ini")), 0600u);
}

TEST(PosixFiles, AReplacementKeepsTheModeAndTheLink) {
  fixture::TempFolder folder;
  const std::string existing = folder.File("existing.ini");
  fixture::WriteFileText(existing, "[RDH]\r\nA=1\r\n");
  // 0640 differs from the 0600 that new files get, so a replacement that did not carry the mode
  // over would show.
  ASSERT_EQ(::chmod(existing.c_str(), 0640), 0);
  ASSERT_EQ(Files().ReplaceContent(existing, "[RDH]\r\nA=2\r\n"), 0u);
  EXPECT_EQ(ModeOf(existing), 0640u);

  const std::string link = folder.File("link.ini");
  ASSERT_EQ(::symlink(existing.c_str(), link.c_str()), 0);
  // The new content has to reach the file behind the link. A rename onto the link's own name would
  // put a regular file in its place, which the lstat below would reveal.
  ASSERT_EQ(Files().ReplaceContent(link, "[RDH]\r\nA=3\r\n"), 0u);
  struct stat info {};
  ASSERT_EQ(::lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(fixture::ReadFileText(existing), "[RDH]\r\nA=3\r\n");
}

// A backup of a private file is private, also where an older backup was
// readable by others; a link under the backup's name is replaced, and the
// file it named is not touched.
TEST(PosixFiles, ACopyTakesTheSourcesModeAndReplacesALink) {
  fixture::TempFolder folder;
  const std::string source = folder.File("keys.ini");
  const std::string backup = folder.File("keys.ini.bak");
  fixture::WriteFileText(source, "[RDH]\r\nKey=secret\r\n");
  ASSERT_EQ(::chmod(source.c_str(), 0600), 0);
  fixture::WriteFileText(backup, "old");
  ASSERT_EQ(::chmod(backup.c_str(), 0644), 0);
  FileSystem::CopySide failedAt = FileSystem::CopySide::Source;
  ASSERT_EQ(Files().CopyReplacing(source, backup, failedAt), 0u);
  EXPECT_EQ(ModeOf(backup), 0600u);
  // A second mode shows that the copy follows the source each time, neither keeping the old
  // backup's mode nor using a fixed 0600.
  ASSERT_EQ(::chmod(source.c_str(), 0640), 0);
  ASSERT_EQ(Files().CopyReplacing(source, backup, failedAt), 0u);
  EXPECT_EQ(ModeOf(backup), 0640u);

  const std::string elsewhere = folder.File("elsewhere.txt");
  fixture::WriteFileText(elsewhere, "not a backup");
  const std::string linked = folder.File("linked.bak");
  ASSERT_EQ(::symlink(elsewhere.c_str(), linked.c_str()), 0);
  // Unlike ReplaceContent, which writes through a link, CopyReplacing puts a regular file in the
  // link's place.
  ASSERT_EQ(Files().CopyReplacing(source, linked, failedAt), 0u);
  struct stat info {};
  ASSERT_EQ(::lstat(linked.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(fixture::ReadFileText(linked), "[RDH]\r\nKey=secret\r\n");
  EXPECT_EQ(fixture::ReadFileText(elsewhere), "not a backup");

  // Only regular files are copied, and a FIFO is not waited on.
  const std::string fifo = folder.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A plain open of a FIFO for reading blocks until a writer appears, so a missing type check
  // would hang the test here.
  EXPECT_EQ(Files().CopyReplacing(fifo, backup, failedAt), win32::kAccessDenied);
  EXPECT_EQ(failedAt, FileSystem::CopySide::Source);
  // The exact list also shows that neither the copies nor the refused one left a temporary file
  // behind.
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"elsewhere.txt", "fifo", "keys.ini",
                                                      "keys.ini.bak", "linked.bak"}));
}

TEST(PosixFiles, NewFilesAndClaimsAreTheOwnersAlone) {
  fixture::TempFolder folder;
  const mode_t previous = ::umask(0);
  OpenFile file;
  const Win32Code created = Files().CreateNewFile(folder.File("seed.ini"), file);
  platform::ClaimedTemporaryName name;
  const Win32Code claimed = name.Claim(Files(), folder.File("new.rdh"), ".rdh");
  ::umask(previous);
  ASSERT_EQ(created, 0u);
  ASSERT_EQ(claimed, 0u);
  EXPECT_EQ(ModeOf(folder.File("seed.ini")), 0600u);
  // Cuts off the four characters of ".rdh" to get the claim file's own name:
  // "new.rdh.~rdh-a1B2c3.rdh" gives "new.rdh.~rdh-a1B2c3".
  const std::string claim = name.Path().substr(0, name.Path().size() - 4);
  EXPECT_EQ(ModeOf(claim), 0600u);
  // A dangling link takes the name too.
  ASSERT_EQ(::symlink(folder.File("gone").c_str(), folder.File("dangling.ini").c_str()), 0);
  OpenFile other;
  // The link's target does not exist, yet the name is taken. Following the link would have created
  // a file somewhere else.
  EXPECT_EQ(Files().CreateNewFile(folder.File("dangling.ini"), other), win32::kFileExists);
  EXPECT_FALSE(fixture::ReadFileText(folder.File("gone")).size() > 0);
}

// The system's text for a code: that of the errno the code came from, where
// the mapping gave one code for several; otherwise the errno that stands
// for the code.
TEST(ErrorText, GivesTheTextOfTheErrnoBehindTheCode) {
  EXPECT_EQ(platform::posix::Win32ErrorFromErrno(EPERM), win32::kAccessDenied);
  // EPERM and EACCES both map to kAccessDenied; the text is EPERM's because that was the errno
  // mapped last.
  EXPECT_EQ(platform::ErrorText(win32::kAccessDenied), std::strerror(EPERM));
  EXPECT_EQ(platform::posix::Win32ErrorFromErrno(ENOSPC), win32::kDiskFull);
  // Mapping ENOSPC has displaced the remembered EPERM, so the code falls back to EACCES, its
  // standing errno. Only the latest mapping counts, so the order of these lines matters.
  EXPECT_EQ(platform::ErrorText(win32::kAccessDenied), std::strerror(EACCES));
  EXPECT_EQ(platform::ErrorText(win32::kDiskFull), std::strerror(ENOSPC));

  fixture::TempFolder folder;
  OpenFile file;
  const Win32Code missing = Files().OpenExclusive(folder.File("none/missing.key"), file);
  // ENOENT alone maps to code 2, file not found. Here the folder is missing, which the open
  // reports as path not found, while the text remains that of ENOENT.
  EXPECT_EQ(missing, win32::kPathNotFound);
  EXPECT_EQ(platform::ErrorText(missing), std::strerror(ENOENT));
  EXPECT_EQ(platform::ErrorText(70000), "error 70000");
}

// A rename over a file needs write permission on the folder only, so the file's own 0444 has to be
// checked for separately.
TEST(PosixFiles, ReadOnlyFilesAreNotReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write read-only files";
  fixture::TempFolder folder;
  const std::string path = folder.File("readonly.ini");
  fixture::WriteFileText(path, "[RDH]\r\nA=1\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(Files().ReplaceContent(path, "[RDH]\r\nA=2\r\n"), win32::kAccessDenied);
  EXPECT_EQ(fixture::ReadFileText(path), "[RDH]\r\nA=1\r\n");
}

TEST(PosixFiles, RefusesSpecialFilesWithoutWaiting) {
  fixture::TempFolder folder;
  const std::string fifo = folder.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  OpenFile file;
  EXPECT_EQ(Files().OpenExclusive(fifo, file), win32::kAccessDenied);
  struct Ignored final : platform::ContentBuffer {
    char* Reserve(std::size_t) override { return nullptr; }
    void Keep(std::size_t) noexcept override {}
  } content;
  EXPECT_EQ(Files().ReadContent(fifo, 1024, content), win32::kAccessDenied);
  // Reading this device never reaches an end; the refusal comes from the file type.
  EXPECT_EQ(Files().ReadContent("/dev/zero", 1024, content), win32::kAccessDenied);
}

// A file far above the limit is refused from its size alone.
TEST(PosixFiles, ReadContentDoesNotReadAFileAboveTheLimit) {
  fixture::TempFolder folder;
  const std::string path = folder.File("huge.ini");
  fixture::WriteFileText(path, "[RDH]");
  // Extends the size to 100 MiB without writing data, against a limit of 1 MiB below.
  ASSERT_EQ(::truncate(path.c_str(), 100 * 1024 * 1024), 0);  // sparse
  struct Unused final : platform::ContentBuffer {
    char* Reserve(std::size_t) override {
      reserved = true;
      return nullptr;
    }
    void Keep(std::size_t) noexcept override {}
    bool reserved = false;
  } content;
  EXPECT_EQ(Files().ReadContent(path, 1024 * 1024, content), 223u);  // ERROR_FILE_TOO_LARGE
  // Reserve was not called, so no buffer was requested before the refusal.
  EXPECT_FALSE(content.reserved);
}

// The descriptors open on path, found through /proc/self/fd; each with
// whether it closes on exec.
std::vector<bool> CloseOnExecOfDescriptorsOn(const std::string& path) {
  std::vector<bool> found;
  char target[PATH_MAX];
  for (int fd = 0; fd < 1024; ++fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink does not terminate its result, so one byte is kept free for the zero added below.
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n < 0) continue;
    target[n] = '\0';
    struct stat linked {
    }, named{};
    // Targets that are not paths, such as those of pipes and sockets, fail in stat and are
    // skipped.
    if (::stat(target, &linked) != 0 || ::stat(path.c_str(), &named) != 0) continue;
    // Device and inode identify the file even where the link spells its path differently, for
    // example through a symbolic link.
    if (linked.st_dev != named.st_dev || linked.st_ino != named.st_ino) continue;
    found.push_back((::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0);
  }
  return found;
}

// A host that starts another program must not hand it the key file, nor
// its lock, which would outlive the medium in the child.
TEST(PosixFiles, DescriptorsAreNotInheritedByPrograms) {
  if (::access("/proc/self/fd", R_OK) != 0) GTEST_SKIP() << "no /proc/self/fd";
  fixture::TempFolder folder;
  std::string temporary;
  OpenFile created;
  ASSERT_EQ(Files().CreateTemporaryBeside(folder.File("created.key"), temporary, created), 0u);
  // Comparing the whole vector requires exactly one open descriptor on the file, marked
  // close-on-exec. The file must still be held open here, or nothing would be found.
  EXPECT_EQ(CloseOnExecOfDescriptorsOn(temporary), std::vector<bool>{true});
  const std::string existing = folder.File("existing.key");
  fixture::WriteFileText(existing, "x");
  OpenFile opened;
  ASSERT_EQ(Files().OpenExclusive(existing, opened), 0u);
  EXPECT_EQ(CloseOnExecOfDescriptorsOn(existing), std::vector<bool>{true});
}

TEST(Win32ErrorFromErrno, MapsEachErrnoOnce) {
  // Several errnos share one code, such as EACCES and EPERM with 5, so a code can't be turned back
  // into its errno. Errno 0 gives 31, since code 0 would read as success.
  const struct {
    int error;
    std::uint32_t code;
  } kRows[] = {
      {ENOENT, 2},       {ENOTDIR, 3},  {ELOOP, 3},       {EMFILE, 4},         {ENFILE, 4},
      {EACCES, 5},       {EPERM, 5},    {EISDIR, 5},      {EBADF, 6},          {ENOMEM, 8},
      {EXDEV, 17},       {EROFS, 19},   {ENXIO, 21},      {ENODEV, 21},        {EIO, 31},
      {EWOULDBLOCK, 32}, {ETXTBSY, 32}, {EBUSY, 32},      {EEXIST, 80},        {EINVAL, 87},
      {ENOSPC, 112},     {EDQUOT, 112}, {ENOTEMPTY, 145}, {ENAMETOOLONG, 206}, {EFBIG, 223},
      {EPIPE, 31},       {0, 31},
  };
  for (const auto& row : kRows) {
    EXPECT_EQ(platform::posix::Win32ErrorFromErrno(row.error), row.code) << "errno " << row.error;
  }
}

TEST(PosixFiles, LongNamesGiveFilenameExcedRange) {
  fixture::TempFolder folder;
  OpenFile file;
  // 300 characters exceed the 255-byte limit on a single name that common file systems have.
  EXPECT_EQ(Files().OpenExclusive(folder.File(std::string(300, 'n')), file),
            win32::kFilenameExcedRange);
}

}  // namespace
