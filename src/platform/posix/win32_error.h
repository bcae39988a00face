// The Win32 error code that a Windows host would see for a failed POSIX
// call, so that both sides report file failures with the same HRESULTs.
#pragma once
#include <cstdint>

namespace platform::posix {

// The one mapping of errno values to Win32 error codes (the table is in the
// .cpp). Never returns 0: an unknown or zero errno gives ERROR_GEN_FAILURE.
std::uint32_t Win32ErrorFromErrno(int error) noexcept;

// Win32ErrorFromErrno(errno), read right after the failed call.
std::uint32_t LastWin32Error() noexcept;

}  // namespace platform::posix
