// Windows has no per-page exclusion from crash dumps; locking keeps the
// pages out of the page file.
#include "platform/page_lock.h"

#include <windows.h>

namespace vmzim::platform {

std::size_t SystemPageSize() noexcept {
  static const std::size_t size = [] {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwPageSize != 0 ? static_cast<std::size_t>(info.dwPageSize) : std::size_t{4096};
  }();
  return size;
}

bool LockPages(void* first, std::size_t bytes) noexcept { return VirtualLock(first, bytes) != 0; }

void UnlockPages(void* first, std::size_t bytes, bool locked) noexcept {
  if (locked) VirtualUnlock(first, bytes);
}

}  // namespace vmzim::platform
