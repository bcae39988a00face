// The few file-system operations of the tool itself (the component opens the
// key files); what a path names and paths as text come from the
// platform's path.h. One implementation per platform: file_system_posix.cpp,
// file_system_win32.cpp. Paths are the bytes of the command line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rdhtool::fs {

// A new directory under the system's temporary directory that only the
// current user can enter; its name begins with prefix. Throws ToolFailure.
std::string MakePrivateTemporaryDirectory(const std::string& prefix);
// Creates a directory (one level) for the current user only. Throws ToolFailure.
void MakeDirectory(const std::string& path);

// Creates a new file (it must not exist) readable by the user only and writes
// content to it. Throws ToolFailure naming shownAs (the file the user asked
// for, when path is a temporary step towards it); a full disk is said to be.
void WriteNewFile(const std::string& path, const std::string& content, const std::string& shownAs);

// Removes a directory with every file in it (one level, as the tool creates
// them), then the directory itself.
void RemoveDirectoryWithFiles(const std::string& path) noexcept;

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

}  // namespace rdhtool::fs
