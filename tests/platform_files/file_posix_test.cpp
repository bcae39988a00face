// Properties of the POSIX file implementation that Windows has by nature:
// private key files, no waiting on special files, one errno mapping.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/failure.h"
#include "fixtures/temp_folder.h"
#include "platform/file.h"
#include "platform/posix/win32_error.h"
#include "support/hresult.h"

namespace {

using fixture::CatchFailure;
using fixture::Failure;
using platform::FileHandle;

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

TEST(PosixFileHandle, NewFilesAreReadableByTheirOwnerOnly) {
  fixture::TempFolder folder;
  const std::string path = folder.File("private.key");
  const mode_t previous = ::umask(0);
  FileHandle file = FileHandle::CreateNew(path);
  ::umask(previous);
  EXPECT_EQ(ModeOf(path), 0600u);
}

TEST(PosixFileHandle, RefusesSpecialFilesWithoutWaiting) {
  fixture::TempFolder folder;
  const std::string fifo = folder.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(CatchFailure([&] { FileHandle f = FileHandle::OpenExclusive(fifo); }),
            Failure(HresultFromWin32(win32::kAccessDenied)));
}

// The descriptors open on path, found through /proc/self/fd; each with
// whether it closes on exec.
std::vector<bool> CloseOnExecOfDescriptorsOn(const std::string& path) {
  std::vector<bool> found;
  char target[PATH_MAX];
  for (int fd = 0; fd < 1024; ++fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n < 0) continue;
    target[n] = '\0';
    struct stat linked {}, named {};
    if (::stat(target, &linked) != 0 || ::stat(path.c_str(), &named) != 0) continue;
    if (linked.st_dev != named.st_dev || linked.st_ino != named.st_ino) continue;
    found.push_back((::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0);
  }
  return found;
}

// A host that starts another program must not hand it the key file, nor
// its lock, which would outlive the medium in the child.
TEST(PosixFileHandle, DescriptorsAreNotInheritedByPrograms) {
  if (::access("/proc/self/fd", R_OK) != 0) GTEST_SKIP() << "no /proc/self/fd";
  fixture::TempFolder folder;
  const std::string created = folder.File("created.key");
  FileHandle creator = FileHandle::CreateNew(created);
  EXPECT_EQ(CloseOnExecOfDescriptorsOn(created), std::vector<bool>{true});
  const std::string existing = folder.File("existing.key");
  fixture::WriteFileText(existing, "x");
  FileHandle opened = FileHandle::OpenExclusive(existing);
  EXPECT_EQ(CloseOnExecOfDescriptorsOn(existing), std::vector<bool>{true});
}

TEST(PosixFileHandle, ReleasesTheLockWhenClosed) {
  fixture::TempFolder folder;
  const std::string path = folder.File("lock.key");
  fixture::WriteFileText(path, "x");
  for (int i = 0; i < 3; ++i) {
    FileHandle file = FileHandle::OpenExclusive(path);
    EXPECT_TRUE(file.IsOpen());
  }
}

TEST(Win32ErrorFromErrno, MapsEachErrnoOnce) {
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

TEST(PosixFileHandle, LongNamesGiveFilenameExcedRange) {
  fixture::TempFolder folder;
  const std::string path = folder.File(std::string(300, 'n'));
  EXPECT_EQ(CatchFailure([&] { FileHandle f = FileHandle::OpenExclusive(path); }),
            Failure(HresultFromWin32(win32::kFilenameExcedRange)));
}

}  // namespace
