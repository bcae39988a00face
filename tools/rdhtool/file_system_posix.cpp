/*
 * Does the tool's file work with direct system calls and reports failures as ToolFailure with the
 * text of errno, while the two clean-up functions stay silent. New files are created exclusively
 * with mode 0600. A backup is written under a temporary name in the target's own folder, flushed
 * and renamed over the target; a finished file is moved by a step that refuses an existing target.
 * Both then flush the folder. Temporary names carry the process id, by which a later run tells the
 * leftovers of ended processes from files still in use.
 */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "failure.h"
#include "file_system.h"
#include "platform/path.h"
#include "secret_text.h"

namespace rdhtool::fs {
namespace {

namespace platform = vmzim::platform;

// TemporaryNameIn writes this prefix and OwnerOf parses it; after a change, leftovers under the
// old prefix are no longer recognised.
constexpr char kTemporaryPrefix[] = ".rdhtool-";

// Describes whatever errno holds at the moment of the call, which is why WriteNewFile takes the
// text before it calls close.
std::string ErrnoText() {
  return errno == ENOSPC ? "no space left on the device" : std::strerror(errno);
}

// Closes a descriptor when the scope ends.
class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same number twice, the second time perhaps a descriptor opened in the
  // meantime.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const noexcept { return fd_; }
  // Closes now and reports whether that worked (a late write error shows here).
  bool Close() noexcept {
    // fd_ is cleared first so that the destructor does not close the number again, even when close
    // reports an error.
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

// Opens a regular file for reading without waiting on a FIFO or a device.
int OpenRegularForReading(const std::string& path) noexcept {
  // O_NONBLOCK lets the open of a FIFO without a writer return at once. The type is checked on the
  // open descriptor, so it holds for the very file that is read.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    // For a wrong file type fstat succeeded and left no error, so a definite value is set for the
    // caller's message.
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// write may take fewer bytes than asked: if a first call takes 10000 of 16384, the next one offers
// the remaining 6384. Interrupted calls are repeated.
bool WriteAll(int fd, const char* data, std::size_t size) noexcept {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = write(fd, data + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// A rename changes the folder's entries, so the folder itself must be synchronised. This is best
// effort: the move has already happened, and a failure is not reported.
void FlushFolder(const std::string& folder) noexcept {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The process id in a temporary name of ours, or -1.
pid_t OwnerOf(const char* name) noexcept {
  if (std::strncmp(name, kTemporaryPrefix, sizeof kTemporaryPrefix - 1) != 0) return -1;
  const char* digits = name + sizeof kTemporaryPrefix - 1;
  char* end = nullptr;
  // For ".rdhtool-4711-0a1b2c3d.rdh" strtol stops at the second hyphen and yields 4711. Ids of
  // zero or less are refused because kill would take them for process groups.
  const long pid = std::strtol(digits, &end, 10);
  if (end == digits || *end != '-' || pid <= 0) return -1;
  return static_cast<pid_t>(pid);
}

}  // namespace

std::string MakePrivateTemporaryDirectory(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the six X in place, so the
  // pattern becomes the result.
  std::string pattern =
      platform::JoinPath(base != nullptr && *base != '\0' ? base : "/tmp", prefix + "XXXXXX");
  // mkdtemp creates the directory with mode 0700.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw ToolFailure(ExitCode::Failure, "cannot create a temporary directory: " + ErrnoText());
  }
  return pattern;
}

void MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0) {
    throw ToolFailure(ExitCode::Failure,
                      "cannot create the directory " + path + ": " + ErrnoText());
  }
}

void WriteNewFile(const std::string& path, const std::string& content, const std::string& shownAs) {
  // O_EXCL makes the existence check and the creation one step.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw ToolFailure(ExitCode::Failure, "cannot create " + shownAs + ": " + ErrnoText());
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string error = ErrnoText();
      close(fd);
      throw ToolFailure(ExitCode::Failure, "cannot create " + shownAs + ": " + error);
    }
    written += static_cast<std::size_t>(n);
  }
  close(fd);
}

void RemoveDirectoryWithFiles(const std::string& path) noexcept {
  if (DIR* directory = opendir(path.c_str())) {
    while (const dirent* entry = readdir(directory)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      // Building the path can throw, which would end the program in a noexcept function; the entry
      // is skipped instead.
      try {
        unlink(platform::JoinPath(path, entry->d_name).c_str());
      } catch (...) {
      }
    }
    closedir(directory);
  }
  rmdir(path.c_str());
}

std::string TemporaryNameIn(const std::string& folder, const std::string& extension) {
  std::random_device random;
  char tag[16];
  std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(random()));
  const std::string name = kTemporaryPrefix + std::to_string(getpid()) + "-" + tag + extension;
  return folder == "." ? name : platform::JoinPath(folder, name);
}

void RemoveStaleTemporaries(const std::string& folder) noexcept {
  try {
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) return;
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(directory)) {
      const pid_t owner = OwnerOf(entry->d_name);
      if (owner < 0 || owner == getpid()) continue;
      // Signal 0 only tests for existence. ESRCH alone proves the process gone; EPERM means it
      // runs under another user, so the file stays.
      if (kill(owner, 0) == 0 || errno != ESRCH) continue;  // its process still runs
      stale.push_back(platform::JoinPath(folder, entry->d_name));
    }
    closedir(directory);
    // Deleting waits until the listing is finished, so that the folder does not change under
    // readdir.
    for (const std::string& path : stale) {
      struct stat info {};
      if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) unlink(path.c_str());
    }
  } catch (...) {
  }
}

void MoveWithoutReplacing(const std::string& from, const std::string& target) {
  // The content first, so that the name never points at data still in the cache.
  if (const int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
    const bool flushed = fsync(fd) == 0;
    close(fd);
    if (!flushed) {
      throw ToolFailure(ExitCode::Failure, "cannot write " + target + ": " + ErrnoText());
    }
  }
  // The flag makes the check for target and the rename one step, so a file created at the last
  // moment is not overwritten.
  int result = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
    // A file system without the flag: a new hard link never replaces a file.
    result = link(from.c_str(), target.c_str());
    if (result == 0) unlink(from.c_str());
  }
  if (result != 0) {
    if (errno == EEXIST) {
      throw ToolFailure(ExitCode::Failure, target + " exists already; nothing was replaced");
    }
    throw ToolFailure(ExitCode::Failure,
                      "cannot move the new file to " + target + ": " + ErrnoText());
  }
  FlushFolder(platform::FolderOf(target));
}

void CopyReplacing(const std::string& source, const std::string& target) {
  const Descriptor in(OpenRegularForReading(source));
  if (in.Get() < 0)
    throw ToolFailure(ExitCode::FileUnavailable, "cannot read " + source + ": " + ErrnoText());
  struct stat info {};
  if (fstat(in.Get(), &info) != 0) {
    throw ToolFailure(ExitCode::FileUnavailable, "cannot read " + source + ": " + ErrnoText());
  }
  // The temporary file lies in the target's folder because rename works only within one file
  // system.
  const std::string temporary = TemporaryNameIn(platform::FolderOf(target), ".bak");
  Descriptor out(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.Get() < 0) {
    throw ToolFailure(ExitCode::Failure, "cannot write the backup " + target + ": " + ErrnoText());
  }
  // The copy may hold private keys in the clear (an INI file): the buffer is wiped.
  std::array<char, 16384> buffer;
  bool ok = true;
  for (;;) {
    const ssize_t n = read(in.Get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!WriteAll(out.Get(), buffer.data(), static_cast<std::size_t>(n))) {
      ok = false;
      break;
    }
  }
  WipeMemory(buffer.data(), buffer.size());
  // The source's mode comes after the content, so others cannot open a half-written copy. The
  // flush must precede the rename, or a crash could leave target naming incomplete data.
  ok = ok && fchmod(out.Get(), info.st_mode & 07777) == 0 && fsync(out.Get()) == 0;
  // Close stands left of && so that it runs after an earlier failure too.
  ok = out.Close() && ok;
  if (!ok || rename(temporary.c_str(), target.c_str()) != 0) {
    const std::string error = ErrnoText();
    unlink(temporary.c_str());
    throw ToolFailure(ExitCode::Failure, "cannot write the backup " + target + ": " + error);
  }
  FlushFolder(platform::FolderOf(target));
}

}  // namespace rdhtool::fs
