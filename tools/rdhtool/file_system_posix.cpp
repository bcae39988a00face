#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "failure.h"
#include "file_system.h"

namespace rdhtool::fs {
namespace {

std::string ErrnoText() { return std::strerror(errno); }

}  // namespace

bool Exists(const std::string& path) noexcept {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

bool IsDirectory(const std::string& path) noexcept {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsEmptyDirectory(const std::string& path) noexcept {
  DIR* directory = opendir(path.c_str());
  if (directory == nullptr) return false;
  bool empty = true;
  while (const dirent* entry = readdir(directory)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  closedir(directory);
  return empty;
}

std::string MakePrivateTemporaryDirectory(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = JoinPath(base != nullptr && *base != '\0' ? base : "/tmp", prefix + "XXXXXX");
  // mkdtemp creates the directory with mode 0700.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw ToolFailure(ExitCode::Failure, "cannot create a temporary directory: " + ErrnoText());
  }
  return pattern;
}

void MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0) {
    throw ToolFailure(ExitCode::Failure, "cannot create the directory " + path + ": " + ErrnoText());
  }
}

void WriteNewFile(const std::string& path, const std::string& content) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw ToolFailure(ExitCode::Failure, "cannot create " + path + ": " + ErrnoText());
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string error = ErrnoText();
      close(fd);
      throw ToolFailure(ExitCode::Failure, "cannot write " + path + ": " + error);
    }
    written += static_cast<std::size_t>(n);
  }
  close(fd);
}

std::vector<std::uint8_t> ReadFilePrefix(const std::string& path, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = read(fd, bytes.data() + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  bytes.resize(got);
  return bytes;
}

void RemoveFile(const std::string& path) noexcept { unlink(path.c_str()); }

void RemoveDirectoryWithFiles(const std::string& path) noexcept {
  if (DIR* directory = opendir(path.c_str())) {
    while (const dirent* entry = readdir(directory)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      try {
        unlink(JoinPath(path, entry->d_name).c_str());
      } catch (...) {
      }
    }
    closedir(directory);
  }
  rmdir(path.c_str());
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string ExecutableDirectory() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return {};
  path.resize(static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace rdhtool::fs
