// Paths as text, and what a path names: the pieces that the component's
// files and the tools share. Paths are narrow text (the ANSI code page on
// Windows), as the command line and the component take them. Nothing here
// throws but std::bad_alloc.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32_code.h"

namespace vmzim::platform {

// name in folder; no separator is doubled. An empty folder gives name.
std::string JoinPath(const std::string& folder, const std::string& name);
// The folder part of a path ("." when it has none; a root stays a root)
// and the name after it.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

// What a path names, following symbolic links (a link whose target is gone
// is Missing).
enum class PathKind { Missing, RegularFile, Directory, Other };
PathKind KindOfPath(const std::string& path) noexcept;
// True when the name is taken, by a symbolic link whose target is gone too.
bool NameIsTaken(const std::string& path) noexcept;
// True when the file's permission bits (of the file a symbolic link points
// to) let users other than its owner read, change or run it; false when
// they do not or the file cannot be asked. On Windows who may read a file
// is the business of its access list, which is not judged here: false.
bool OthersMayAccess(const std::string& path) noexcept;
// True for a folder without entries; false when it has some or cannot be read.
bool IsEmptyFolder(const std::string& path) noexcept;

// Up to count bytes from the start of a regular file into out, fewer when
// the file is shorter. A FIFO or a device is never waited on: anything but
// a regular file gives ERROR_ACCESS_DENIED, and out stays empty on failure.
Win32Code ReadFileStart(const std::string& path, std::size_t count, std::vector<std::uint8_t>& out);

// The folder of the running executable, empty when unknown.
std::string ExecutableFolder();

}  // namespace vmzim::platform
