// Win32 error codes: what the platform layer answers with on both sides.
// 0 is success; a failure is never 0. The layers above turn a code into
// HRESULT_FROM_WIN32(code).
#pragma once
#include <cstdint>

namespace platform {
using Win32Code = std::uint32_t;
}  // namespace platform

// The codes the component reports, by their Win32 names.
namespace win32 {
constexpr platform::Win32Code kSuccess = 0;
constexpr platform::Win32Code kFileNotFound = 2;
constexpr platform::Win32Code kPathNotFound = 3;
constexpr platform::Win32Code kAccessDenied = 5;
constexpr platform::Win32Code kInvalidHandle = 6;
constexpr platform::Win32Code kNotEnoughMemory = 8;
constexpr platform::Win32Code kOutOfMemory = 14;  // HRESULT_FROM_WIN32 gives E_OUTOFMEMORY
constexpr platform::Win32Code kWriteProtect = 19;
constexpr platform::Win32Code kNotReady = 21;
constexpr platform::Win32Code kWriteFault = 29;
constexpr platform::Win32Code kReadFault = 30;
constexpr platform::Win32Code kGenFailure = 31;
constexpr platform::Win32Code kSharingViolation = 32;
constexpr platform::Win32Code kLockViolation = 33;
constexpr platform::Win32Code kHandleDiskFull = 39;
constexpr platform::Win32Code kFileExists = 80;
constexpr platform::Win32Code kInvalidParameter = 87;
constexpr platform::Win32Code kDiskFull = 112;
constexpr platform::Win32Code kInvalidName = 123;
constexpr platform::Win32Code kDirNotEmpty = 145;
constexpr platform::Win32Code kAlreadyExists = 183;
constexpr platform::Win32Code kFilenameExcedRange = 206;
constexpr platform::Win32Code kFileTooLarge = 223;
}  // namespace win32
