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

void* MapSecretPages(std::size_t bytes, bool* locked) noexcept {
  void* first = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (first == nullptr) return nullptr;
  *locked = VirtualLock(first, bytes) != 0;
  return first;
}

}  // namespace vmzim::platform
