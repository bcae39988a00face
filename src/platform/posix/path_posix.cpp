/*
 * Splits and joins slash-separated paths, asks the file system what a path names, and reads the
 * start of a regular file. The path functions work on text alone and never touch the disk. The
 * yes-or-no queries answer false when their system call fails, so false can also mean that the
 * path could not be examined.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/file.h"
#include "platform/path.h"
#include "platform/posix/win32_error.h"

namespace vmzim::platform {

bool FileNamesIgnoreCase() noexcept { return false; }

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/etc" the slash is at 0, and an empty prefix would no longer name the root.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

PathKind KindOfPath(const std::string& path) noexcept {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return PathKind::Missing;
  if (S_ISREG(info.st_mode)) return PathKind::RegularFile;
  if (S_ISDIR(info.st_mode)) return PathKind::Directory;
  return PathKind::Other;
}

bool NameIsTaken(const std::string& path) noexcept {
  struct stat info {};
  // lstat does not follow links, so a dangling symbolic link still counts as taken, though
  // KindOfPath calls it Missing.
  return ::lstat(path.c_str(), &info) == 0;
}

bool OthersMayAccess(const std::string& path) noexcept {
  struct stat info {};
  // Mask 077 covers the group and other bits: 0640 leaves 040 and gives true, 0600 leaves 0.
  return ::stat(path.c_str(), &info) == 0 && (info.st_mode & 077) != 0;
}

bool IsEmptyFolder(const std::string& path) noexcept {
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return false;
  bool empty = true;
  while (const dirent* entry = ::readdir(folder)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  ::closedir(folder);
  return empty;
}

Win32Code ReadFileStart(const std::string& path, std::size_t count,
                        std::vector<std::uint8_t>& out) {
  out.clear();
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return posix::Win32ErrorForPath(errno, path);
  struct stat info {};
  // Checking the open descriptor, not the path, ensures that the file tested is the one read.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return win32::kAccessDenied;
  }
  std::vector<std::uint8_t> bytes(count);
  std::size_t got = 0;
  Win32Code code = win32::kSuccess;
  // A read may deliver less than asked, so this repeats until count bytes or end of file; a
  // 10-byte file with count 16 yields 10 bytes.
  while (got < count) {
    const ssize_t n = ::read(fd, bytes.data() + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) code = posix::LastWin32Error();
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (code != win32::kSuccess) return code;
  bytes.resize(got);
  out = std::move(bytes);
  return win32::kSuccess;
}

std::string ExecutableFolder() {
  std::string path(4096, '\0');
  // readlink adds no terminator, so the length comes from its result.
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return {};
  path.resize(static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace vmzim::platform
