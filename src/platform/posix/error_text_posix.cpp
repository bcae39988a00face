#include <errno.h>
#include <string.h>

#include "platform/error_text.h"
#include "platform/posix/win32_error.h"
#include "platform/win32_code.h"

namespace vmzim::platform {

namespace {

// The errno value that the mapping turns into code (the first of several),
// or 0.
int ErrnoStandingFor(Win32Code code) noexcept {
  switch (code) {
    case win32::kFileNotFound:
    case win32::kPathNotFound:  // ENOENT in a missing folder
      return ENOENT;
    case 4:  // ERROR_TOO_MANY_OPEN_FILES
      return EMFILE;
    case win32::kAccessDenied:
      return EACCES;
    case win32::kInvalidHandle:
      return EBADF;
    case win32::kNotEnoughMemory:
    case win32::kOutOfMemory:
      return ENOMEM;
    case 17:  // ERROR_NOT_SAME_DEVICE
      return EXDEV;
    case win32::kWriteProtect:
      return EROFS;
    case win32::kNotReady:
      return ENXIO;
    case win32::kGenFailure:
    case win32::kWriteFault:
    case win32::kReadFault:
      return EIO;
    case win32::kSharingViolation:
    case win32::kLockViolation:
      return EWOULDBLOCK;
    case win32::kFileExists:
    case win32::kAlreadyExists:
      return EEXIST;
    case win32::kInvalidParameter:
      return EINVAL;
    case win32::kDiskFull:
    case win32::kHandleDiskFull:
      return ENOSPC;
    case win32::kDirNotEmpty:
      return ENOTEMPTY;
    case win32::kFilenameExcedRange:
      return ENAMETOOLONG;
    case win32::kFileTooLarge:
      return EFBIG;
    default:
      return 0;
  }
}

}  // namespace

std::string ErrorText(Win32Code code) {
  int error = posix::LastMappedErrno(code);
  if (error == 0) error = ErrnoStandingFor(code);
  if (error == 0) return "error " + std::to_string(code);
  char buffer[256];
  // The GNU strerror_r returns its text, which need not be in buffer.
  const char* text = ::strerror_r(error, buffer, sizeof buffer);
  return text != nullptr && *text != '\0' ? std::string(text) : "error " + std::to_string(code);
}

}  // namespace vmzim::platform
