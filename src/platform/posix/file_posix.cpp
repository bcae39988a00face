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
// process (nobody holds them) from files in the making. A replacement holds
// the lock of the file it replaces from before it reads it until after the
// rename, and waits a bounded time for another replacement's lock.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/path.h"
#include "platform/posix/win32_error.h"
#include "platform/secure_memory.h"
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

// The longest a replacement waits for the lock of the file it replaces:
// another replacement holds it for a few flushes (but the waits are not
// queued, and a writer that writes again at once may win again), an
// exclusive opener for as long as it likes.
constexpr std::int64_t kLockWaitNanoseconds = 10'000'000'000;

std::int64_t MonotonicNanoseconds() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// LockExclusiveNow, tried again until deadline while somebody holds it.
Win32Code LockExclusiveBy(int fd, std::int64_t deadline) noexcept {
  std::int64_t pause = 100'000;  // 0.1 ms, doubled up to 1.6 ms
  for (;;) {
    const Win32Code code = LockExclusiveNow(fd);
    if (code != win32::kSharingViolation || MonotonicNanoseconds() >= deadline) return code;
    const timespec wait{0, static_cast<long>(pause)};
    ::nanosleep(&wait, nullptr);
    if (pause < 1'600'000) pause *= 2;
  }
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

FileIdentity IdentityOf(const struct stat& info) noexcept {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

class PosixFile final : public RandomAccessFile {
 public:
  PosixFile(int fd, const struct stat& info) noexcept : fd_(fd), identity_(IdentityOf(info)) {}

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

  FileIdentity Identity() const noexcept override { return identity_; }

 private:
  Descriptor fd_;  // the lock goes with the last descriptor of the description
  FileIdentity identity_;
};

// A new temporary file beside target: mode 0600, locked; path is its name.
// Until it is locked, another writer's RemoveStaleTemporaries may take it
// for a leftover and remove it; a file that is still under its name once
// we hold its lock stays, since nobody removes a locked one.
Win32Code CreateLockedTemporary(const std::string& target, std::string& path, Descriptor& fd) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    path = TemporaryPrefixFor(target) + std::string(kTemporarySuffixLength, 'X');
    fd.Reset(::mkostemp(path.data(), O_CLOEXEC));
    if (!fd.IsOpen()) return posix::Win32ErrorForPath(errno, path);
    struct stat info {};
    struct stat named {};
    if (LockExclusiveNow(fd.Get()) == 0 && ::fstat(fd.Get(), &info) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && IdentityOf(named) == IdentityOf(info)) {
      return 0;
    }
    fd.Reset();  // removed meanwhile, or about to be: a new name
  }
  return win32::kSharingViolation;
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

// The file a symbolic link at path points to, so that the link stays; the
// path itself when it is no link (or a dangling one).
std::string LinkTarget(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string target(resolved);
  ::free(resolved);
  return target;
}

// The file that path names now, locked against the exclusive openers and
// the other replacements of this and other processes while it is replaced;
// fd stays closed when there is no such file yet. A link is not followed.
Win32Code LockCurrent(const std::string& path, Descriptor& fd, struct stat& info) {
  const std::int64_t deadline = MonotonicNanoseconds() + kLockWaitNanoseconds;
  // A writer that renamed its new file over path while we waited leaves us
  // holding the old one: open again until the locked file is the one path
  // names.
  for (;;) {
    fd.Reset(OpenRetrying(path.c_str(),
                          O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (!fd.IsOpen()) {
      if (errno == ELOOP) return win32::kAccessDenied;  // a link appeared meanwhile
      const Win32Code code = posix::Win32ErrorForPath(errno, path);
      return code == win32::kFileNotFound ? 0 : code;
    }
    if (::fstat(fd.Get(), &info) != 0) return posix::LastWin32Error();
    if (!S_ISREG(info.st_mode)) return win32::kAccessDenied;
    if (const Win32Code code = LockExclusiveBy(fd.Get(), deadline); code != 0) return code;
    struct stat named {};
    if (::lstat(path.c_str(), &named) == 0 && IdentityOf(named) == IdentityOf(info)) return 0;
    if (MonotonicNanoseconds() >= deadline) return win32::kSharingViolation;
  }
}

// Reads the open regular file fd into out (see ReadContent).
Win32Code ReadDescriptor(int fd, std::size_t limit, ContentBuffer& out) noexcept {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return posix::LastWin32Error();
  if (!S_ISREG(info.st_mode)) return win32::kAccessDenied;
  if (static_cast<std::uint64_t>(info.st_size) > limit) return win32::kFileTooLarge;
  const auto size = static_cast<std::size_t>(info.st_size);
  char* buffer = out.Reserve(size);
  if (buffer == nullptr && size != 0) return win32::kNotEnoughMemory;
  std::size_t done = 0;
  // A file that shrank meanwhile gives what it still holds.
  const Win32Code code = TransferAt(0, size, done, [&](std::size_t at, std::size_t ask, off_t position) {
    return ::pread(fd, buffer + at, ask, position);
  });
  if (code == 0 && done < size) out.Keep(done);
  return code;
}

// Puts the open file fd back under the name target, which another file
// took: a new name for it (through the process's descriptor table, which
// needs no privilege), renamed over target.
bool PutBack(int fd, const std::string& target) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = TemporaryPrefixFor(target) + std::string(kTemporarySuffixLength, 'X');
    Descriptor reserved(::mkostemp(name.data(), O_CLOEXEC));
    if (!reserved.IsOpen()) return false;
    reserved.Reset();
    ::unlink(name.c_str());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (::rename(name.c_str(), target.c_str()) == 0) return true;
    ::unlink(name.c_str());
    return false;
  }
  return false;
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
    out = std::make_unique<PosixFile>(fd.Release(), info);
    return 0;
  }

  bool PathExists(const std::string& path) override {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
  }

  bool StillNames(const std::string& path, const RandomAccessFile& file) override {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 &&
           IdentityOf(info) == file.Identity();
  }

  bool IsSymbolicLink(const std::string& path) override {
    struct stat info {};
    return !path.empty() && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  }

  Win32Code ReadContent(const std::string& path, std::size_t limit, ContentBuffer& out) override {
    Descriptor fd(OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.IsOpen()) return posix::Win32ErrorForPath(errno, path);
    return ReadDescriptor(fd.Get(), limit, out);
  }

  Win32Code ReplaceContent(const std::string& path, std::string_view content) override {
    return Replace(path, 0, true, nullptr, content);
  }

  Win32Code EditContent(const std::string& path, std::size_t limit, bool followLink,
                        ContentEditor& editor) override {
    return Replace(path, limit, followLink, &editor, {});
  }

  Win32Code CreateTemporaryBeside(const std::string& target, std::string& temporary,
                                  OpenFile& out) override {
    Descriptor fd;
    if (const Win32Code code = CreateLockedTemporary(target, temporary, fd); code != 0) return code;
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) return posix::LastWin32Error();
    out = std::make_unique<PosixFile>(fd.Release(), info);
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
    const std::string folderPath = FolderOf(target);
    const std::string name = NameOf(target);
    // The temporary names by their claim's name.
    std::map<std::string, std::vector<std::string>> claims;
    DIR* folder = ::opendir(folderPath.c_str());
    if (folder == nullptr) return;
    while (const dirent* entry = ::readdir(folder)) {
      const std::string_view found(entry->d_name);
      if (const std::size_t claim = TemporaryClaimLength(name, found); claim != 0) {
        std::vector<std::string>& tails = claims[std::string(found.substr(0, claim))];
        if (found.size() != claim) tails.emplace_back(found);
      }
    }
    ::closedir(folder);
    for (const auto& [claim, tails] : claims) {
      RemoveClaimIfStale(folderPath + "/" + claim, folderPath, tails);
    }
  }

  Win32Code CreateNewFile(const std::string& path, OpenFile& out) override {
    Descriptor fd(OpenRetrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                               0600));
    if (!fd.IsOpen()) return posix::Win32ErrorForPath(errno, path);
    struct stat info {};
    if (const Win32Code code = CheckAndLock(fd.Get(), info); code != 0) return code;
    out = std::make_unique<PosixFile>(fd.Release(), info);
    return 0;
  }

  Win32Code CopyReplacing(const std::string& source, const std::string& target,
                          CopySide& failedAt) override {
    failedAt = CopySide::Source;
    Descriptor in(OpenRetrying(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!in.IsOpen()) return posix::Win32ErrorForPath(errno, source);
    struct stat info {};
    if (::fstat(in.Get(), &info) != 0) return posix::LastWin32Error();
    if (!S_ISREG(info.st_mode)) return win32::kAccessDenied;
    failedAt = CopySide::Target;
    std::string temporary;
    Descriptor out;
    if (const Win32Code code = CreateLockedTemporary(target, temporary, out); code != 0) {
      return code;
    }
    Win32Code code = CopyBytes(in.Get(), out.Get(), failedAt);
    if (code == 0) {
      const bool ownerKept = ::fchown(out.Get(), info.st_uid, info.st_gid) == 0;
      static_cast<void>(ownerKept);  // a file of another user's stays ours
      ObserveIoStep(IoStep::Flush);
      code = FsyncRetrying(out.Get());
    }
    // The mode last, so that a process killed before has left a file that
    // only its owner reads.
    if (code == 0 && ::fchmod(out.Get(), info.st_mode & 07777) != 0) code = posix::LastWin32Error();
    if (code == 0) {
      ObserveIoStep(IoStep::Rename);
      if (::rename(temporary.c_str(), target.c_str()) != 0) code = posix::LastWin32Error();
    }
    if (code != 0) {
      ::unlink(temporary.c_str());
      return code;
    }
    return FlushFolderOf(target);
  }

  Win32Code RemoveFile(const std::string& path) override {
    return ::unlink(path.c_str()) == 0 ? 0 : posix::Win32ErrorForPath(errno, path);
  }

 private:
  // ReplaceContent, and EditContent when editor is not null.
  Win32Code Replace(const std::string& path, std::size_t limit, bool followLink,
                    ContentEditor* editor, std::string_view content) {
    const bool isLink = IsSymbolicLink(path);
    if (isLink && !followLink) return win32::kAccessDenied;
    const std::string target = isLink ? LinkTarget(path) : path;
    Descriptor current;
    struct stat info {};
    if (const Win32Code code = LockCurrent(target, current, info); code != 0) return code;
    if (editor != nullptr) {
      if (current.IsOpen()) {
        if (const Win32Code code = ReadDescriptor(current.Get(), limit, *editor); code != 0) {
          return code;
        }
      }
      bool replace = false;
      if (const Win32Code code = editor->Edit(current.IsOpen(), content, replace); code != 0) {
        return code;
      }
      if (!replace) return 0;
    }

    // Everything that can fail before the rename: the new file is written,
    // given the old one's owner (where we may set it; otherwise it is ours),
    // flushed, and given the old one's mode. The mode comes last, so that a
    // process killed before has left a file that only its owner reads.
    std::string temporary;
    Descriptor fd;
    if (const Win32Code code = CreateLockedTemporary(target, temporary, fd); code != 0) return code;
    Win32Code code = WriteAll(fd.Get(), content);
    if (code == 0 && current.IsOpen()) {
      const bool ownerKept = ::fchown(fd.Get(), info.st_uid, info.st_gid) == 0;
      static_cast<void>(ownerKept);
    }
    if (code == 0) {
      ObserveIoStep(IoStep::Flush);
      code = FsyncRetrying(fd.Get());
    }
    if (code == 0) {
      ObserveIoStep(IoStep::Rename);
      if (current.IsOpen() && ::fchmod(fd.Get(), info.st_mode & 07777) != 0) {
        code = posix::LastWin32Error();
      }
    }
    if (code == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
      code = posix::LastWin32Error();
    }
    if (code != 0) {
      ::unlink(temporary.c_str());
      return code;
    }
    // The rename is not durable until the folder is flushed. When that
    // fails, the old file (still open here) goes back under its name and
    // the failure is reported; where it cannot go back, the file holds the
    // new content, and that is no failure to report.
    code = FlushFolderOf(target);
    if (code != 0 && (current.IsOpen() ? PutBack(current.Get(), target)
                                       : ::unlink(target.c_str()) == 0)) {
      static_cast<void>(FlushFolderOf(target));
      return code;
    }
    fd.Reset();
    current.Reset();
    RemoveStaleTemporaries(target);
    return 0;
  }

  // Opens a temporary file of ours (a regular file of this user, no link)
  // and locks it, when nobody holds it locked and it is still under its
  // name; fd stays closed otherwise. missing tells that no file was there.
  static void LockIfStale(const std::string& path, Descriptor& fd, bool& missing) {
    fd.Reset(
        OpenRetrying(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    missing = !fd.IsOpen() && errno == ENOENT;
    if (!fd.IsOpen()) return;
    struct stat info {};
    struct stat named {};
    if (CheckAndLock(fd.Get(), info) != 0 || info.st_uid != ::geteuid() ||
        ::lstat(path.c_str(), &named) != 0 || IdentityOf(named) != IdentityOf(info)) {
      fd.Reset();
    }
  }

  // Removes a temporary file of ours that nobody holds locked.
  static void RemoveIfStale(const std::string& path) {
    Descriptor fd;
    bool missing = false;
    LockIfStale(path, fd, missing);
    if (fd.IsOpen()) ::unlink(path.c_str());
  }

  // Removes the claim at claimPath and the tails named after it (names in
  // folder) when nobody holds the claim: its maker is gone. Tails whose
  // claim is gone are stale too: a maker removes the claim after them. The
  // claim is held here until its tails are gone, so that nobody makes a
  // claim of that name meanwhile.
  static void RemoveClaimIfStale(const std::string& claimPath, const std::string& folder,
                                 const std::vector<std::string>& tails) {
    Descriptor claim;
    bool missing = false;
    LockIfStale(claimPath, claim, missing);
    if (!claim.IsOpen() && !missing) return;  // held: in use
    for (const std::string& tail : tails) RemoveIfStale(folder + "/" + tail);
    if (claim.IsOpen()) ::unlink(claimPath.c_str());
  }

  // Copies the rest of the file in to out through a buffer that is wiped
  // (the file may be a key file holding private keys in the clear);
  // failedAt names the side of a failure.
  static Win32Code CopyBytes(int in, int out, CopySide& failedAt) noexcept {
    char buffer[16384];
    Win32Code code = 0;
    for (;;) {
      const ssize_t got = ::read(in, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        code = posix::LastWin32Error();
        failedAt = CopySide::Source;
      }
      if (got <= 0) break;
      code = WriteAll(out, std::string_view(buffer, static_cast<std::size_t>(got)));
      if (code != 0) break;
    }
    SecureWipe(buffer, sizeof buffer);
    return code;
  }
};

}  // namespace

FileSystem& ImplementedFiles() noexcept {
  static PosixFileSystem files;
  return files;
}

}  // namespace vmzim::platform
