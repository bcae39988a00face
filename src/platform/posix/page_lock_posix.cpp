#include "platform/page_lock.h"

#include <sys/mman.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

namespace vmzim::platform {

namespace {

// The system call itself: AddressSanitizer replaces mlock with a function
// that does nothing and reports success, which would leave secrets
// swappable in a sanitizer build while the pool says locked.
int SystemLock(void* first, std::size_t bytes) noexcept {
#ifdef __linux__
  return static_cast<int>(::syscall(SYS_mlock, first, bytes));
#else
  return ::mlock(first, bytes);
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

void* MapSecretPages(std::size_t bytes, bool* locked) noexcept {
  void* first = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (first == MAP_FAILED) return nullptr;
#ifdef MADV_DONTDUMP
  ::madvise(first, bytes, MADV_DONTDUMP);
#endif
  *locked = SystemLock(first, bytes) == 0;
  return first;
}

}  // namespace vmzim::platform
