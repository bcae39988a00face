// Folders that the tools make and remove: one for the user alone, a private
// one among the system's temporary files, and the removal of such a folder
// with the files in it. Paths are narrow text, as in path.h.
#pragma once
#include <string>

#include "platform/win32_code.h"

namespace vmzim::platform {

// Creates the folder path (one level; ERROR_ALREADY_EXISTS or
// ERROR_FILE_EXISTS when the name is taken) that only the current user
// may enter: mode 0700, on Windows a protected DACL with the user's entry
// alone, which the files made in it inherit.
Win32Code MakeFolder(const std::string& path);

// A new folder as MakeFolder makes it, in the system's folder for
// temporary files (TMPDIR or /tmp; GetTempPath), whose name begins with
// prefix; path is its path.
Win32Code MakePrivateTemporaryFolder(const std::string& prefix, std::string& path);

// Removes the files in the folder (one level, as the tools make them; a
// symbolic link is removed, never followed), then the folder itself. Best
// effort: what cannot be removed stays.
void RemoveFolderWithFiles(const std::string& path) noexcept;

}  // namespace vmzim::platform
