#include "platform/page_lock.h"

#include <sys/mman.h>
#include <unistd.h>

namespace platform {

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
  return ::mlock(first, bytes) == 0;
}

void UnlockPages(void* first, std::size_t bytes, bool locked) noexcept {
  if (locked) ::munlock(first, bytes);
#ifdef MADV_DODUMP
  ::madvise(first, bytes, MADV_DODUMP);
#endif
}

}  // namespace platform
