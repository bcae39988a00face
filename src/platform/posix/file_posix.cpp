// Key files on POSIX. Windows opens them with share mode 0; here an
// exclusive, non-blocking flock on the open file description stands for it.
// flock locks belong to the open file description, so they also keep apart
// two handles of one process, and every opener of this component (in any
// process) is refused with ERROR_SHARING_VIOLATION while one holds the file.
// Programs that take no lock are not stopped: the lock is advisory.
#include "platform/file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <limits>

#include "platform/posix/win32_error.h"
#include "support/errors.h"

namespace platform {

namespace {

// Key files hold private keys: only their owner may read them.
constexpr mode_t kNewKeyFileMode = 0600;

[[noreturn]] void ThrowErrno(int error) { ThrowWin32(posix::Win32ErrorFromErrno(error)); }

int OpenRetrying(const char* path, int flags, mode_t mode) noexcept {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Takes the exclusive lock and accepts regular files only (a directory,
// device or pipe is no key file). Closes fd and throws on failure.
void LockExclusive(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    ThrowErrno(error);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    ThrowWin32(win32::kAccessDenied);
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int error = errno;
    ::close(fd);
    ThrowErrno(error);
  }
}

off_t CheckedOffset(std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    ThrowWin32(win32::kInvalidParameter);
  }
  return static_cast<off_t>(offset);
}

// The most one pread or pwrite call is asked for.
constexpr std::size_t kMaxTransfer = static_cast<std::size_t>(SSIZE_MAX);

// Moves n bytes at offset by repeated calls of io(fd, done, ask, at), a
// pread or pwrite of ask bytes at the file offset at for the bytes after
// the first done; an interrupted call is repeated. Returns the bytes moved,
// fewer than n when a call moves none (the end of the file for a read).
// Throws the system error of a failing call.
template <typename Io>
std::size_t TransferAt(int fd, std::uint64_t offset, std::size_t n, Io io) {
  std::size_t done = 0;
  while (done < n) {
    const std::size_t ask = n - done < kMaxTransfer ? n - done : kMaxTransfer;
    const ssize_t moved = io(fd, done, ask, CheckedOffset(offset + done));
    if (moved < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    if (moved == 0) break;
    done += static_cast<std::size_t>(moved);
  }
  return done;
}

}  // namespace

FileHandle FileHandle::OpenExclusive(const std::string& path) {
  // O_NONBLOCK keeps the open of a FIFO from waiting; it is no key file and
  // LockExclusive refuses it. For regular files the flag has no effect.
  const int fd = OpenRetrying(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
  if (fd < 0) ThrowWin32(posix::Win32ErrorForPath(errno, path));
  LockExclusive(fd);
  return FileHandle(fd);
}

FileHandle FileHandle::CreateNew(const std::string& path) {
  const int fd =
      OpenRetrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, kNewKeyFileMode);
  if (fd < 0) ThrowWin32(posix::Win32ErrorForPath(errno, path));
  LockExclusive(fd);
  return FileHandle(fd);
}

std::size_t FileHandle::ReadAt(std::uint64_t offset, void* out, std::size_t n) {
  if (!IsOpen()) ThrowWin32(win32::kInvalidHandle);
  auto* p = static_cast<std::uint8_t*>(out);
  return TransferAt(static_cast<int>(native_), offset, n,
                    [p](int fd, std::size_t done, std::size_t ask, off_t at) {
                      return ::pread(fd, p + done, ask, at);
                    });
}

std::size_t FileHandle::WriteAt(std::uint64_t offset, const void* data, std::size_t n) {
  if (!IsOpen()) ThrowWin32(win32::kInvalidHandle);
  const auto* p = static_cast<const std::uint8_t*>(data);
  return TransferAt(static_cast<int>(native_), offset, n,
                    [p](int fd, std::size_t done, std::size_t ask, off_t at) {
                      return ::pwrite(fd, p + done, ask, at);
                    });
}

std::uint64_t FileHandle::Size() {
  if (!IsOpen()) ThrowWin32(win32::kInvalidHandle);
  struct stat info {};
  if (::fstat(static_cast<int>(native_), &info) != 0) ThrowErrno(errno);
  return static_cast<std::uint64_t>(info.st_size);
}

void FileHandle::Flush() {
  if (!IsOpen()) ThrowWin32(win32::kInvalidHandle);
  int rc;
  do {
    rc = ::fsync(static_cast<int>(native_));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) ThrowErrno(errno);
}

void FileHandle::Close() noexcept {
  if (!IsOpen()) return;
  // The lock goes with the last descriptor of the open file description.
  // close is not retried: on EINTR the descriptor is already released.
  ::close(static_cast<int>(native_));
  native_ = kClosed;
}

bool PathExists(const std::string& path) noexcept {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

std::uint32_t RemoveFile(const std::string& path) noexcept {
  return ::unlink(path.c_str()) == 0 ? 0 : posix::Win32ErrorForPath(errno, path);
}

}  // namespace platform
