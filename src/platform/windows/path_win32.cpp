/*
 * Joins and splits paths as plain strings, classifies them by their attributes, and loads the
 * first bytes of a disk file. The queries fold a failed system call into an ordinary result such
 * as Missing or false, whereas ReadFileStart hands back a Win32 code. Backslash and slash both
 * count as separators.
 */
#include <windows.h>

#include "platform/file.h"
#include "platform/path.h"

// Paths are the narrow text of the command line, as the component takes
// them: the ANSI functions of the system are used throughout.
namespace vmzim::platform {
namespace {

// A failing call's code; never 0, which would read as success.
Win32Code LastFailure() noexcept {
  // Must run straight after the failing call: a later one, such as CloseHandle, may replace the
  // thread's last error.
  const DWORD code = GetLastError();
  return code != 0 ? static_cast<Win32Code>(code) : ERROR_GEN_FAILURE;
}

}  // namespace

bool FileNamesIgnoreCase() noexcept { return true; }

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  // No second separator is added: "C:\" and "a.txt" give "C:\a.txt".
  if (last == '\\' || last == '/') return folder + name;
  return folder + "\\" + name;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  // A root keeps its slash: "\a" gives "\" and "C:\a" gives "C:\", because "C:" alone means the
  // current directory of that drive. "C:\a\b" has its last slash at 4 and gives "C:\a".
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

PathKind KindOfPath(const std::string& path) noexcept {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // Every failure of the query lands here, so a path that can't be examined also counts as
  // Missing.
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::Directory;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return PathKind::Other;
  return PathKind::RegularFile;
}

bool NameIsTaken(const std::string& path) noexcept {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool OthersMayAccess(const std::string& /*path*/) noexcept { return false; }

bool IsEmptyFolder(const std::string& path) noexcept {
  WIN32_FIND_DATAA entry;
  std::string pattern;
  try {
    pattern = JoinPath(path, "*");
  } catch (...) {
    return false;
  }
  const HANDLE search = FindFirstFileA(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool empty = true;
  do {
    const char* name = entry.cFileName;
    // Matches exactly "." and "..", which Windows lists even in a folder without content; a name
    // such as "..a" fails at name[2] and makes the folder non-empty.
    const bool dots = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
    if (!dots) empty = false;
  } while (empty && FindNextFileA(search, &entry));
  FindClose(search);
  return empty;
}

Win32Code ReadFileStart(const std::string& path, std::size_t count,
                        std::vector<std::uint8_t>& out) {
  // Cleared first and filled only at the end, so after an error the caller holds no partial data.
  out.clear();
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastFailure();
  // Device names and pipes can be opened like files; only disk files go on to be read.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return win32::kAccessDenied;
  }
  std::vector<std::uint8_t> bytes(count);
  std::size_t got = 0;
  Win32Code code = win32::kSuccess;
  while (got < count) {
    const std::size_t left = count - got;
    // ReadFile counts in a DWORD, so large reads are split: a count of 0x18000000 asks for
    // 0x10000000 and, once that has arrived, for 0x08000000.
    const DWORD ask = left > 0x10000000u ? 0x10000000u : static_cast<DWORD>(left);
    DWORD read = 0;
    if (!ReadFile(file, bytes.data() + got, ask, &read, nullptr)) {
      code = LastFailure();
      break;
    }
    // Success with no bytes means end of file. A file shorter than count is therefore no error;
    // the size of out tells how much there was.
    if (read == 0) break;
    got += read;
  }
  CloseHandle(file);
  if (code != win32::kSuccess) return code;
  bytes.resize(got);
  out = std::move(bytes);
  return win32::kSuccess;
}

std::string ExecutableFolder() {
  char path[MAX_PATH + 1];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  // On truncation the call returns the buffer size, so a length that reaches it marks a cut path
  // and gives an empty string.
  if (length == 0 || length >= sizeof path) return {};
  const std::string full(path, length);
  const std::size_t slash = full.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : full.substr(0, slash);
}

}  // namespace vmzim::platform
