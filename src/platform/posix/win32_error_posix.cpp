#include "platform/posix/win32_error.h"

#include <errno.h>
#include <sys/stat.h>

#include "platform/win32_code.h"

namespace vmzim::platform::posix {

namespace {

constexpr std::uint32_t kTooManyOpenFiles = 4;  // ERROR_TOO_MANY_OPEN_FILES
constexpr std::uint32_t kNotSameDevice = 17;    // ERROR_NOT_SAME_DEVICE

// This thread's latest mapping: the code given and the errno it came from.
thread_local Win32Code lastCode = 0;
thread_local int lastErrno = 0;

Win32Code Mapped(Win32Code code, int error) noexcept {
  lastCode = code;
  lastErrno = error;
  return code;
}

}  // namespace

// errno                     Win32 code
// ENOENT                    2   ERROR_FILE_NOT_FOUND
// ENOTDIR, ELOOP            3   ERROR_PATH_NOT_FOUND
// EMFILE, ENFILE            4   ERROR_TOO_MANY_OPEN_FILES
// EACCES, EPERM, EISDIR     5   ERROR_ACCESS_DENIED
// EBADF                     6   ERROR_INVALID_HANDLE
// ENOMEM                    8   ERROR_NOT_ENOUGH_MEMORY
// EXDEV                     17  ERROR_NOT_SAME_DEVICE
// EROFS                     19  ERROR_WRITE_PROTECT
// ENXIO, ENODEV             21  ERROR_NOT_READY (the device or medium is gone)
// EIO, anything else        31  ERROR_GEN_FAILURE
// EWOULDBLOCK (a lock held  32  ERROR_SHARING_VIOLATION
//   by another open file),
//   ETXTBSY, EBUSY
// EEXIST                    80  ERROR_FILE_EXISTS
// EINVAL                    87  ERROR_INVALID_PARAMETER
// ENOSPC, EDQUOT            112 ERROR_DISK_FULL
// ENOTEMPTY                 145 ERROR_DIR_NOT_EMPTY
// ENAMETOOLONG              206 ERROR_FILENAME_EXCED_RANGE
// EFBIG                     223 ERROR_FILE_TOO_LARGE
namespace {

Win32Code MapErrno(int error) noexcept {
  switch (error) {
    case ENOENT:
      return win32::kFileNotFound;
    case ENOTDIR:
    case ELOOP:
      return win32::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
      return win32::kAccessDenied;
    case EBADF:
      return win32::kInvalidHandle;
    case ENOMEM:
      return win32::kNotEnoughMemory;
    case EXDEV:
      return kNotSameDevice;
    case EROFS:
      return win32::kWriteProtect;
    case ENXIO:
    case ENODEV:
      return win32::kNotReady;
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EAGAIN:
    case ETXTBSY:
    case EBUSY:
      return win32::kSharingViolation;
    case EEXIST:
      return win32::kFileExists;
    case EINVAL:
      return win32::kInvalidParameter;
    case ENOSPC:
    case EDQUOT:
      return win32::kDiskFull;
    case ENOTEMPTY:
      return win32::kDirNotEmpty;
    case ENAMETOOLONG:
      return win32::kFilenameExcedRange;
    case EFBIG:
      return win32::kFileTooLarge;
    default:
      return win32::kGenFailure;
  }
}

}  // namespace

Win32Code Win32ErrorFromErrno(int error) noexcept { return Mapped(MapErrno(error), error); }

int LastMappedErrno(Win32Code code) noexcept { return lastCode == code ? lastErrno : 0; }

Win32Code LastWin32Error() noexcept { return Win32ErrorFromErrno(errno); }

Win32Code Win32ErrorForPath(int error, const std::string& path) noexcept {
  if (error != ENOENT) return Win32ErrorFromErrno(error);
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return Mapped(win32::kFileNotFound, ENOENT);
  try {
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    struct stat info {};
    const bool folderExists = ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    return Mapped(folderExists ? win32::kFileNotFound : win32::kPathNotFound, ENOENT);
  } catch (...) {
    return Mapped(win32::kFileNotFound, ENOENT);  // no memory to look at the folder: the file is missing all the
                                  // same
  }
}

}  // namespace vmzim::platform::posix
