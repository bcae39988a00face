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
// True for a directory without entries.
bool IsEmptyDirectory(const std::string& path) noexcept;

// A new directory under the system's temporary directory that only the
// current user can enter; its name begins with prefix. Throws ToolFailure.
std::string MakePrivateTemporaryDirectory(const std::string& prefix);
// Creates a directory (one level) for the current user only. Throws ToolFailure.
void MakeDirectory(const std::string& path);

// Creates a new file (it must not exist) readable by the user only and writes
// content to it. Throws ToolFailure.
void WriteNewFile(const std::string& path, const std::string& content);

// Up to count bytes from the start of a file; fewer when the file is
// shorter, none when it cannot be read.
std::vector<std::uint8_t> ReadFilePrefix(const std::string& path, std::size_t count);

// Best effort; the tool cleans up on every path and has nothing to report.
void RemoveFile(const std::string& path) noexcept;
// Removes a directory with every file in it (one level, as the tool creates
// them), then the directory itself.
void RemoveDirectoryWithFiles(const std::string& path) noexcept;

std::string JoinPath(const std::string& directory, const std::string& name);

// The directory of the running executable, or empty when unknown.
std::string ExecutableDirectory();

}  // namespace rdhtool::fs
