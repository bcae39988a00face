#include <windows.h>

#include <string>

#include "platform/folder.h"
#include "platform/path.h"
#include "platform/windows/owner_only_security.h"

// Paths are the narrow text of the command line, as the component takes
// them: the ANSI functions of the system are used throughout.
namespace vmzim::platform {

namespace {

Win32Code LastCode() noexcept {
  const DWORD code = GetLastError();
  return code != 0 ? code : ERROR_GEN_FAILURE;
}

}  // namespace

Win32Code MakeFolder(const std::string& path) {
  OwnerOnlySecurity ownerOnly(OwnerOnlySecurity::For::Folder);
  if (ownerOnly.Attributes() == nullptr) return ERROR_ACCESS_DENIED;
  return CreateDirectoryA(path.c_str(), ownerOnly.Attributes()) ? 0 : LastCode();
}

Win32Code MakePrivateTemporaryFolder(const std::string& prefix, std::string& path) {
  char base[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof base, base);
  if (length == 0) return LastCode();
  if (length > MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  Win32Code code = ERROR_ALREADY_EXISTS;
  for (unsigned attempt = 0; attempt < 100 && code == ERROR_ALREADY_EXISTS; ++attempt) {
    const std::string candidate =
        JoinPath(base, prefix + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string((counter.LowPart ^ GetTickCount()) + attempt));
    code = MakeFolder(candidate);
    if (code == 0) path = candidate;
  }
  return code;
}

void RemoveFolderWithFiles(const std::string& path) noexcept {
  try {
    WIN32_FIND_DATAA entry;
    const HANDLE search = FindFirstFileA(JoinPath(path, "*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..") DeleteFileA(JoinPath(path, name).c_str());
      } while (FindNextFileA(search, &entry));
      FindClose(search);
    }
  } catch (...) {
    // No memory for a name: the folder stays, and RemoveDirectory refuses it.
  }
  RemoveDirectoryA(path.c_str());
}

}  // namespace vmzim::platform
