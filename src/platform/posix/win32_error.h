// The Win32 error code that a Windows host would see for a failed POSIX
// call, so that both sides report file failures with the same HRESULTs.
#pragma once
#include <string>

#include "platform/win32_code.h"

namespace vmzim::platform::posix {

// The one mapping of errno values to Win32 error codes (the table is in the
// .cpp). Never returns 0: an unknown or zero errno gives ERROR_GEN_FAILURE.
Win32Code Win32ErrorFromErrno(int error) noexcept;

// The errno value that this thread's latest mapping (any of the functions
// here) turned into code, or 0 when that mapping gave another code; for
// ErrorText, which would lose the difference between, say, EACCES and
// EPERM otherwise.
int LastMappedErrno(Win32Code code) noexcept;

// Win32ErrorFromErrno(errno), read right after the failed call.
Win32Code LastWin32Error() noexcept;

// The code of a failed call on path: as Win32ErrorFromErrno, except that
// ENOENT gives ERROR_PATH_NOT_FOUND when the folder of path is missing, as
// Windows reports it.
Win32Code Win32ErrorForPath(int error, const std::string& path) noexcept;

}  // namespace vmzim::platform::posix
