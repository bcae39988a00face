// The few file-system operations of the tool itself (the component opens the
// key files). One implementation per platform: file_system_posix.cpp,
// file_system_win32.cpp. Paths are the bytes of the command line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rdhtool::fs {

bool Exists(const std::string& path) noexcept;
bool IsDirectory(const std::string& path) noexcept;

// What a path names, following symbolic links.
enum class PathKind { Missing, RegularFile, Directory, Other };
PathKind KindOf(const std::string& path) noexcept;
// True for a directory without entries.
bool IsEmptyDirectory(const std::string& path) noexcept;

// A new directory under the system's temporary directory that only the
// current user can enter; its name begins with prefix. Throws ToolFailure.
std::string MakePrivateTemporaryDirectory(const std::string& prefix);
// Creates a directory (one level) for the current user only. Throws ToolFailure.
void MakeDirectory(const std::string& path);

// Creates a new file (it must not exist) readable by the user only and writes
// content to it. Throws ToolFailure naming shownAs (the file the user asked
// for, when path is a temporary step towards it); a full disk is said to be.
void WriteNewFile(const std::string& path, const std::string& content, const std::string& shownAs);

// Up to count bytes from the start of a regular file; fewer when the file
// is shorter, none when it cannot be read or is no regular file (a FIFO or
// a device is never waited on).
std::vector<std::uint8_t> ReadFilePrefix(const std::string& path, std::size_t count);

// Best effort; the tool cleans up on every path and has nothing to report.
void RemoveFile(const std::string& path) noexcept;
// Removes a directory with every file in it (one level, as the tool creates
// them), then the directory itself.
void RemoveDirectoryWithFiles(const std::string& path) noexcept;

std::string JoinPath(const std::string& directory, const std::string& name);
// The folder part of a path ("." when it has none) and the name after it.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

// A name for a temporary file of this process in folder, ending in
// extension (".rdh"): "<folder>/.rdhtool-<process>-<random><extension>".
// Nothing is created.
std::string TemporaryNameIn(const std::string& folder, const std::string& extension);
// Removes the temporary files of that pattern in folder that a process
// which no longer runs left behind (a run that was killed).
void RemoveStaleTemporaries(const std::string& folder) noexcept;

// Moves a finished file to its name without replacing a file of that name,
// and flushes the folder so that the move is on the medium. Throws
// ToolFailure (exit code 1 when target exists).
void MoveWithoutReplacing(const std::string& from, const std::string& target);

// Copies a regular file to target, replacing it, so that target holds the
// old or the new copy whatever happens: written under a temporary name
// (for the user only), flushed, given the source's mode and renamed.
// Throws ToolFailure.
void CopyReplacing(const std::string& source, const std::string& target);

// The directory of the running executable, or empty when unknown.
std::string ExecutableDirectory();

}  // namespace rdhtool::fs
