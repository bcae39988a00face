/*
 * Creates folders with no access for group or others, and removes a folder together with the files
 * directly in it. Creation returns zero or a Win32 code mapped from errno, while removal reports
 * nothing. Removal does not descend: unlink fails on a subfolder, so the final rmdir fails too and
 * the folder stays.
 */
#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/folder.h"
#include "platform/path.h"
#include "platform/posix/win32_error.h"

namespace vmzim::platform {

Win32Code MakeFolder(const std::string& path) {
  return ::mkdir(path.c_str(), 0700) == 0 ? 0 : posix::Win32ErrorForPath(errno, path);
}

Win32Code MakePrivateTemporaryFolder(const std::string& prefix, std::string& path) {
  const char* base = ::getenv("TMPDIR");
  std::string pattern =
      JoinPath(base != nullptr && *base != '\0' ? base : "/tmp", prefix + "XXXXXX");
  // mkdtemp creates the folder with mode 0700.
  if (::mkdtemp(pattern.data()) == nullptr) return posix::LastWin32Error();
  // mkdtemp has replaced the X characters inside pattern itself, so pattern now names the created
  // folder.
  path = pattern;
  return 0;
}

void RemoveFolderWithFiles(const std::string& path) noexcept {
  try {
    if (DIR* folder = ::opendir(path.c_str())) {
      while (const dirent* entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        ::unlink(JoinPath(path, entry->d_name).c_str());
      }
      ::closedir(folder);
    }
  } catch (...) {
    // No memory for a name: the folder stays, and rmdir below refuses it.
  }
  ::rmdir(path.c_str());
}

}  // namespace vmzim::platform
