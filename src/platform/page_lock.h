// The system's pages for secrets, under the secret-memory pool of
// secret_pool.h; nothing else calls these.
#pragma once
#include <cstddef>

namespace vmzim::platform {

// The size of a virtual-memory page; a power of two.
std::size_t SystemPageSize() noexcept;

// Maps bytes (a multiple of the page size) of fresh zeroed memory that
// stays mapped for the life of the process, excluded from core dumps where
// the system has that (Linux: MADV_DONTDUMP), and locks it in memory
// (mlock, VirtualLock). Null when no memory is left. *locked tells whether
// the system granted the lock: a resource limit may refuse it, and the
// pages are used all the same, since locking is a protection, not a
// condition.
void* MapSecretPages(std::size_t bytes, bool* locked) noexcept;

}  // namespace vmzim::platform
