/*
 * Does the tool's file work through the Windows API and reports failures as ToolFailure, mostly
 * with the system's error number. No call passes security attributes, so access follows from the
 * folder in which a file or directory is created. A backup is copied to a temporary name beside
 * the target and moved over it; a finished file is moved without the replace flag. Temporary names
 * carry the process id, and the clean-up deletes a leftover only when that process is found to
 * have ended.
 */
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "failure.h"
#include "file_system.h"
#include "platform/path.h"

// Paths are the narrow text of the command line, as the component takes
// them: the ANSI functions of the system are used throughout.
namespace rdhtool::fs {
namespace {

namespace platform = vmzim::platform;

// RemoveStaleTemporaries spells this prefix out again in its search pattern; the two must change
// together.
constexpr char kTemporaryPrefix[] = ".rdhtool-";

// Later system calls can overwrite the thread's last error, so this belongs directly after the
// call that failed.
std::string LastErrorText() {
  const DWORD error = GetLastError();
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
    return "no space left on the device";
  }
  return "error " + std::to_string(error);
}

// The process id in a temporary name of ours, or 0.
DWORD OwnerOf(const std::string& name) noexcept {
  if (name.rfind(kTemporaryPrefix, 0) != 0) return 0;
  const char* digits = name.c_str() + sizeof kTemporaryPrefix - 1;
  char* end = nullptr;
  // ".rdhtool-4711-00c0ffee.bak" gives 4711. 0 can stand for "not ours" because no run of the tool
  // has that id.
  const unsigned long pid = std::strtoul(digits, &end, 10);
  if (end == digits || *end != '-') return 0;
  return static_cast<DWORD>(pid);
}

bool ProcessRuns(DWORD pid) noexcept {
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  // Access denied still proves that a process with this id exists, so it counts as running and its
  // files are kept.
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  // A process handle is signalled once the process has ended, so a zero wait that times out means
  // it still runs. Opening alone proves nothing: an ended process can be opened while another
  // handle to it exists.
  const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return runs;
}

}  // namespace

// The user's temporary directory is the user's own; a new directory in it
// inherits that protection.
std::string MakePrivateTemporaryDirectory(const std::string& prefix) {
  char base[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof base, base);
  // A buffer that is too small is reported by a length above its size, not by 0, hence both tests.
  if (length == 0 || length > MAX_PATH) {
    throw ToolFailure(ExitCode::Failure, "cannot find the temporary directory: " + LastErrorText());
  }
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string path =
        platform::JoinPath(base, prefix + std::to_string(GetCurrentProcessId()) + "-" +
                                     std::to_string(GetTickCount() + attempt));
    if (CreateDirectoryA(path.c_str(), nullptr)) return path;
    // Only a name already taken is worth another attempt, with the tick count raised by the
    // attempt number; any other error would meet the next name too.
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw ToolFailure(ExitCode::Failure, "cannot create a temporary directory: " + LastErrorText());
}

void MakeDirectory(const std::string& path) {
  if (!CreateDirectoryA(path.c_str(), nullptr)) {
    throw ToolFailure(ExitCode::Failure,
                      "cannot create the directory " + path + ": " + LastErrorText());
  }
}

void WriteNewFile(const std::string& path, const std::string& content, const std::string& shownAs) {
  // CREATE_NEW fails when the file exists, and the share mode 0 keeps others from opening it until
  // it is closed.
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    throw ToolFailure(ExitCode::Failure, "cannot create " + shownAs + ": " + LastErrorText());
  }
  DWORD written = 0;
  const BOOL ok =
      WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  // Taken before CloseHandle can change the last error. When WriteFile succeeds, the text is used
  // only if the count is short.
  const std::string error = ok ? std::string("the disk took fewer bytes") : LastErrorText();
  CloseHandle(file);
  if (!ok || written != content.size()) {
    throw ToolFailure(ExitCode::Failure, "cannot create " + shownAs + ": " + error);
  }
}

void RemoveDirectoryWithFiles(const std::string& path) noexcept {
  try {
    WIN32_FIND_DATAA entry;
    const HANDLE search = FindFirstFileA(platform::JoinPath(path, "*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = entry.cFileName;
        // DeleteFileA does not remove directories; if one is inside, RemoveDirectoryA below fails
        // silently and the folder stays.
        if (name != "." && name != "..") DeleteFileA(platform::JoinPath(path, name).c_str());
      } while (FindNextFileA(search, &entry));
      FindClose(search);
    }
  } catch (...) {
  }
  RemoveDirectoryA(path.c_str());
}

std::string TemporaryNameIn(const std::string& folder, const std::string& extension) {
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  char tag[16];
  // The counter's low part changes much faster than the tick count, which tells apart names made
  // within one tick.
  std::snprintf(tag, sizeof tag, "%08lx",
                static_cast<unsigned long>(counter.LowPart ^ GetTickCount()));
  const std::string name =
      kTemporaryPrefix + std::to_string(GetCurrentProcessId()) + "-" + tag + extension;
  return folder == "." ? name : platform::JoinPath(folder, name);
}

void RemoveStaleTemporaries(const std::string& folder) noexcept {
  try {
    WIN32_FIND_DATAA entry;
    const HANDLE search = FindFirstFileA(platform::JoinPath(folder, ".rdhtool-*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::string> stale;
    do {
      const DWORD owner = OwnerOf(entry.cFileName);
      if (owner == 0 || owner == GetCurrentProcessId() || ProcessRuns(owner)) continue;
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        stale.push_back(platform::JoinPath(folder, entry.cFileName));
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    // Deleting starts after the search is closed, so the listing does not change while it is read.
    for (const std::string& path : stale) DeleteFileA(path.c_str());
  } catch (...) {
  }
}

void MoveWithoutReplacing(const std::string& from, const std::string& target) {
  // Without the replace flag an existing target makes the call fail, so check and move are one
  // step. Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a
  // copy.
  if (!MoveFileExA(from.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      throw ToolFailure(ExitCode::Failure, target + " exists already; nothing was replaced");
    }
    throw ToolFailure(ExitCode::Failure,
                      "cannot move the new file to " + target + ": error " + std::to_string(error));
  }
}

void CopyReplacing(const std::string& source, const std::string& target) {
  const std::string temporary = TemporaryNameIn(platform::FolderOf(target), ".bak");
  // CopyFile takes the source's attributes along; the folder's protection applies.
  if (!CopyFileA(source.c_str(), temporary.c_str(), TRUE)) {
    throw ToolFailure(ExitCode::Failure,
                      "cannot write the backup " + target + ": " + LastErrorText());
  }
  // The old target is touched only here, once the copy is complete.
  if (!MoveFileExA(temporary.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const std::string error = LastErrorText();
    DeleteFileA(temporary.c_str());
    throw ToolFailure(ExitCode::Failure, "cannot write the backup " + target + ": " + error);
  }
}

}  // namespace rdhtool::fs
