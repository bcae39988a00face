// Key files on POSIX. Windows opens them with share mode 0; here an
// exclusive, non-blocking flock on the open file description stands for it.
// flock locks belong to the open file description, so they also keep apart
// two files of one process, and every opener of this component (in any
// process) is refused with ERROR_SHARING_VIOLATION while one holds the file.
// Programs that take no lock are not stopped: the lock is advisory.
//
// Replacements and new files are built under a temporary name (mkostemp:
// mode 0600, a name nobody else has), locked like a key file while they are
// being built, so that a later call can tell the leftovers of a killed
// process (nobody holds them) from files in the making.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <limits>

#include "platform/file.h"
#include "platform/posix/win32_error.h"
#include "platform/temporary_name.h"

namespace vmzim::platform {

namespace {

int OpenRetrying(const char* path, int flags, mode_t mode = 0) noexcept {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Owns a descriptor.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) noexcept : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const noexcept { return fd_; }
  bool IsOpen() const noexcept { return fd_ >= 0; }
  int Release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // close is not retried: on EINTR the descriptor is already released.
  void Reset(int fd = -1) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

Win32Code LockExclusiveNow(int fd) noexcept {
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : posix::LastWin32Error();
}

// Accepts regular files only (a directory, device or pipe is no key file)
// and takes the exclusive lock.
Win32Code CheckAndLock(int fd, struct stat& info) noexcept {
  if (::fstat(fd, &info) != 0) return posix::LastWin32Error();
  if (!S_ISREG(info.st_mode)) return win32::kAccessDenied;
  return LockExclusiveNow(fd);
}

Win32Code FsyncRetrying(int fd) noexcept {
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : posix::LastWin32Error();
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes a rename or a new name in the folder of path durable. A file
// system that cannot flush folders (EINVAL) has nothing to flush.
Win32Code FlushFolderOf(const std::string& path) noexcept {
  Descriptor folder(OpenRetrying(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.IsOpen()) return posix::LastWin32Error();
  ObserveIoStep(IoStep::Flush);
  const Win32Code code = FsyncRetrying(folder.Get());
  return code == win32::kInvalidParameter ? 0 : code;
}

off_t CheckedOffset(std::uint64_t offset, bool& fits) noexcept {
  fits = offset <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  return fits ? static_cast<off_t>(offset) : 0;
}

// The most one pread or pwrite call is asked for.
constexpr std::size_t kMaxTransfer = static_cast<std::size_t>(SSIZE_MAX);

// Moves n bytes at offset by repeated calls of io(done, ask, at), a pread
// or pwrite of ask bytes at the file offset at for the bytes after the
// first done; an interrupted call is repeated. done ends as the bytes
// moved, fewer than n when a call moves none (the end of the file for a
// read).
template <typename Io>
Win32Code TransferAt(std::uint64_t offset, std::size_t n, std::size_t& done, Io io) noexcept {
  done = 0;
  while (done < n) {
    const std::size_t ask = n - done < kMaxTransfer ? n - done : kMaxTransfer;
    bool fits = false;
    const off_t at = CheckedOffset(offset + done, fits);
    if (!fits) return win32::kInvalidParameter;
    const ssize_t moved = io(done, ask, at);
    if (moved < 0) {
      if (errno == EINTR) continue;
      return posix::LastWin32Error();
    }
    if (moved == 0) break;
    done += static_cast<std::size_t>(moved);
  }
  return 0;
}

class PosixFile final : public RandomAccessFile {
 public:
  explicit PosixFile(int fd) noexcept : fd_(fd) {}

  Win32Code ReadAt(std::uint64_t offset, void* out, std::size_t n, std::size_t& done) override {
    auto* p = static_cast<std::uint8_t*>(out);
    return TransferAt(offset, n, done, [&](std::size_t at, std::size_t ask, off_t position) {
      return ::pread(fd_.Get(), p + at, ask, position);
    });
  }

  Win32Code WriteAt(std::uint64_t offset, const void* data, std::size_t n,
                    std::size_t& done) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    ObserveIoStep(IoStep::Write);
    return TransferAt(offset, n, done, [&](std::size_t at, std::size_t ask, off_t position) {
      return ::pwrite(fd_.Get(), p + at, ask, position);
    });
  }

  Win32Code Size(std::uint64_t& size) override {
    struct stat info {};
    if (::fstat(fd_.Get(), &info) != 0) return posix::LastWin32Error();
    size = static_cast<std::uint64_t>(info.st_size);
    return 0;
  }

  Win32Code Flush() override {
    ObserveIoStep(IoStep::Flush);
    return FsyncRetrying(fd_.Get());
  }

 private:
  Descriptor fd_;  // the lock goes with the last descriptor of the description
};

// A new temporary file beside target: mode 0600, locked; path is its name.
Win32Code CreateLockedTemporary(const std::string& target, std::string& path, Descriptor& fd) {
  path = TemporaryPrefixFor(target) + std::string(kTemporarySuffixLength, 'X');
  fd.Reset(::mkostemp(path.data(), O_CLOEXEC));
  if (!fd.IsOpen()) return posix::Win32ErrorForPath(errno, path);
  if (const Win32Code code = LockExclusiveNow(fd.Get()); code != 0) {
    fd.Reset();
    ::unlink(path.c_str());
    return code;
  }
  return 0;
}

Win32Code WriteAll(int fd, std::string_view content) noexcept {
  while (!content.empty()) {
    ObserveIoStep(IoStep::Write);
    const ssize_t put = ::write(fd, content.data(), content.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return posix::LastWin32Error();
    }
    content.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

// The path that a replacement replaces: the target of a symbolic link, so
// that the link stays; the path itself when it does not exist.
std::string ReplacedPath(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string target(resolved);
  ::free(resolved);
  return target;
}

// The file that path names now, locked against the exclusive openers of
// this and other processes while it is replaced; fd stays closed when there
// is no such file yet.
Win32Code LockCurrent(const std::string& path, Descriptor& fd, struct stat& info) {
  // A writer that renamed its new file over path meanwhile leaves us holding
  // the old one: open again until the locked file is the one path names.
  for (int attempt = 0; attempt < 8; ++attempt) {
    fd.Reset(OpenRetrying(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.IsOpen()) {
      const Win32Code code = posix::Win32ErrorForPath(errno, path);
      return code == win32::kFileNotFound ? 0 : code;
    }
    if (const Win32Code code = CheckAndLock(fd.Get(), info); code != 0) return code;
    struct stat named {};
    if (::stat(path.c_str(), &named) == 0 && named.st_dev == info.st_dev &&
        named.st_ino == info.st_ino) {
      return 0;
    }
  }
  return win32::kSharingViolation;
}

class PosixFileSystem final : public FileSystem {
 public:
  Win32Code OpenExclusive(const std::string& path, OpenFile& out) override {
    // O_NONBLOCK keeps the open of a FIFO from waiting; it is no key file and
    // is refused below. For regular files the flag has no effect.
    Descriptor fd(OpenRetrying(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.IsOpen()) return posix::Win32ErrorForPath(errno, path);
    struct stat info {};
    if (const Win32Code code = CheckAndLock(fd.Get(), info); code != 0) return code;
    out = std::make_unique<PosixFile>(fd.Release());
    return 0;
  }

  bool PathExists(const std::string& path) override {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
  }

  Win32Code ReadContent(const std::string& path, std::size_t limit, ContentBuffer& out) override {
    Descriptor fd(OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.IsOpen()) return posix::Win32ErrorForPath(errno, path);
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) return posix::LastWin32Error();
    if (!S_ISREG(info.st_mode)) return win32::kAccessDenied;
    if (static_cast<std::uint64_t>(info.st_size) > limit) return win32::kFileTooLarge;
    const auto size = static_cast<std::size_t>(info.st_size);
    char* buffer = out.Reserve(size);
    if (buffer == nullptr && size != 0) return win32::kNotEnoughMemory;
    std::size_t done = 0;
    // A file that shrank meanwhile gives what it still holds.
    const Win32Code code = TransferAt(0, size, done, [&](std::size_t at, std::size_t ask, off_t) {
      return ::read(fd.Get(), buffer + at, ask);
    });
    if (code == 0 && done < size) out.Keep(done);
    return code;
  }

  Win32Code ReplaceContent(const std::string& path, std::string_view content) override {
    const std::string target = ReplacedPath(path);
    Descriptor current;
    struct stat info {};
    if (const Win32Code code = LockCurrent(target, current, info); code != 0) return code;

    std::string temporary;
    Descriptor fd;
    if (const Win32Code code = CreateLockedTemporary(target, temporary, fd); code != 0) return code;
    Win32Code code = WriteAll(fd.Get(), content);
    if (code == 0) {
      ObserveIoStep(IoStep::Flush);
      code = FsyncRetrying(fd.Get());
    }
    if (code == 0) {
      ObserveIoStep(IoStep::Rename);
      if (::rename(temporary.c_str(), target.c_str()) != 0) code = posix::LastWin32Error();
    }
    if (code != 0) {
      ::unlink(temporary.c_str());
      return code;
    }
    // The file was private until here; now it takes the original's mode,
    // and its owner where we may set it (otherwise the file is ours).
    if (current.IsOpen()) {
      const bool ownerKept = ::fchown(fd.Get(), info.st_uid, info.st_gid) == 0;
      static_cast<void>(ownerKept);
      if (::fchmod(fd.Get(), info.st_mode & 07777) != 0) code = posix::LastWin32Error();
      if (code == 0) code = FsyncRetrying(fd.Get());
    }
    if (code == 0) code = FlushFolderOf(target);
    fd.Reset();
    current.Reset();
    if (code == 0) RemoveStaleTemporaries(target);
    return code;
  }

  Win32Code CreateTemporaryBeside(const std::string& target, std::string& temporary,
                                  OpenFile& out) override {
    Descriptor fd;
    if (const Win32Code code = CreateLockedTemporary(target, temporary, fd); code != 0) return code;
    out = std::make_unique<PosixFile>(fd.Release());
    return 0;
  }

  Win32Code MoveNoReplace(const std::string& from, const std::string& to) override {
    ObserveIoStep(IoStep::Rename);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno != EINVAL && errno != ENOSYS) return posix::Win32ErrorForPath(errno, to);
      // A file system without RENAME_NOREPLACE: a new link fails on an
      // existing name as well.
      if (::link(from.c_str(), to.c_str()) != 0) return posix::Win32ErrorForPath(errno, to);
      ::unlink(from.c_str());
    }
    // A move that may not survive a crash is no move: the file goes again,
    // so that a failure leaves nothing under the new name.
    const Win32Code code = FlushFolderOf(to);
    if (code != 0) ::unlink(to.c_str());
    return code;
  }

  void RemoveStaleTemporaries(const std::string& target) override {
    DIR* folder = ::opendir(FolderOf(target).c_str());
    if (folder == nullptr) return;
    const std::string name = NameOf(target);
    while (const dirent* entry = ::readdir(folder)) {
      if (IsTemporaryNameFor(name, entry->d_name))
        RemoveIfStale(FolderOf(target) + "/" + entry->d_name);
    }
    ::closedir(folder);
  }

  Win32Code RemoveFile(const std::string& path) override {
    return ::unlink(path.c_str()) == 0 ? 0 : posix::Win32ErrorForPath(errno, path);
  }

 private:
  // Removes a temporary file of ours (a regular file of this user) that
  // nobody holds locked.
  static void RemoveIfStale(const std::string& path) {
    Descriptor fd(
        OpenRetrying(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (!fd.IsOpen()) return;
    struct stat info {};
    if (CheckAndLock(fd.Get(), info) != 0 || info.st_uid != ::geteuid()) return;
    struct stat named {};
    if (::lstat(path.c_str(), &named) == 0 && named.st_dev == info.st_dev &&
        named.st_ino == info.st_ino) {
      ::unlink(path.c_str());
    }
  }
};

}  // namespace

FileSystem& ImplementedFiles() noexcept {
  static PosixFileSystem files;
  return files;
}

}  // namespace vmzim::platform
