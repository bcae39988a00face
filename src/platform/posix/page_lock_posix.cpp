#include "platform/page_lock.h"

#include <sys/mman.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

namespace vmzim::platform {

namespace {

// The system calls themselves: AddressSanitizer replaces mlock and munlock
// with functions that do nothing and report success, which would leave
// secrets swappable in a sanitizer build while the count says locked.
int SystemLock(void* first, std::size_t bytes) noexcept {
#ifdef __linux__
  return static_cast<int>(::syscall(SYS_mlock, first, bytes));
#else
  return ::mlock(first, bytes);
#endif
}

int SystemUnlock(void* first, std::size_t bytes) noexcept {
#ifdef __linux__
  return static_cast<int>(::syscall(SYS_munlock, first, bytes));
#else
  return ::munlock(first, bytes);
#endif
}

}  // namespace

std::size_t SystemPageSize() noexcept {
  static const std::size_t size = [] {
    const long n = ::sysconf(_SC_PAGESIZE);
    return n > 0 ? static_cast<std::size_t>(n) : std::size_t{4096};
  }();
  return size;
}

bool LockPages(void* first, std::size_t bytes) noexcept {
#ifdef MADV_DONTDUMP
  ::madvise(first, bytes, MADV_DONTDUMP);
#endif
  return SystemLock(first, bytes) == 0;
}

void UnlockPages(void* first, std::size_t bytes, bool locked) noexcept {
  if (locked) SystemUnlock(first, bytes);
#ifdef MADV_DODUMP
  ::madvise(first, bytes, MADV_DODUMP);
#endif
}

}  // namespace vmzim::platform
