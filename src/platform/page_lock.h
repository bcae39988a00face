// The system's page locking, under the secret-page table of
// secret_pages.h; nothing else calls it.
#pragma once
#include <cstddef>

namespace vmzim::platform {

// The size of a virtual-memory page; a power of two.
std::size_t SystemPageSize() noexcept;

// Locks the whole pages [first, first + bytes) in memory and, where the
// system has it, excludes them from core dumps. Returns false when the
// system refuses the lock (a resource limit); the pages are then excluded
// from core dumps all the same where that works.
bool LockPages(void* first, std::size_t bytes) noexcept;

// Undoes LockPages for the same pages (locked or not).
void UnlockPages(void* first, std::size_t bytes, bool locked) noexcept;

}  // namespace vmzim::platform
