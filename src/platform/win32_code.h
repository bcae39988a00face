// Win32 error codes: what the platform layer answers with on both sides.
// 0 is success; a failure is never 0. The layers above turn a code into
// HRESULT_FROM_WIN32(code).
#pragma once
#include <cstdint>

namespace vmzim::platform {
using Win32Code = std::uint32_t;
}  // namespace vmzim::platform

// The codes the component and the tools report, by their Win32 names.
namespace vmzim::platform::win32 {
constexpr Win32Code kSuccess = 0;
constexpr Win32Code kFileNotFound = 2;
constexpr Win32Code kPathNotFound = 3;
constexpr Win32Code kAccessDenied = 5;
constexpr Win32Code kInvalidHandle = 6;
constexpr Win32Code kNotEnoughMemory = 8;
constexpr Win32Code kOutOfMemory = 14;  // HRESULT_FROM_WIN32 gives E_OUTOFMEMORY
constexpr Win32Code kWriteProtect = 19;
constexpr Win32Code kNotReady = 21;
constexpr Win32Code kWriteFault = 29;
constexpr Win32Code kReadFault = 30;
constexpr Win32Code kGenFailure = 31;
constexpr Win32Code kSharingViolation = 32;
constexpr Win32Code kLockViolation = 33;
constexpr Win32Code kHandleDiskFull = 39;
constexpr Win32Code kFileExists = 80;
constexpr Win32Code kInvalidParameter = 87;
constexpr Win32Code kDiskFull = 112;
constexpr Win32Code kInvalidName = 123;
constexpr Win32Code kModNotFound = 126;
constexpr Win32Code kDirNotEmpty = 145;
constexpr Win32Code kAlreadyExists = 183;
constexpr Win32Code kBadExeFormat = 193;
constexpr Win32Code kFilenameExcedRange = 206;
constexpr Win32Code kFileTooLarge = 223;
}  // namespace vmzim::platform::win32
