// Keeping the pages of key material in RAM (out of swap) and out of core
// dumps where the system allows: a count of the holders of each page.
#pragma once
#include <cstddef>

namespace vmzim::platform {

// Counts one more holder of each page that [data, data + n) touches. The
// first holder of a page locks it in memory (mlock, VirtualLock) and, on
// Linux, excludes it from core dumps (MADV_DONTDUMP). Several secrets may
// share a page: it stays locked until its last holder lets go. A page the
// system refuses to lock (a resource limit) is held all the same, unlocked:
// locking is a protection, not a condition.
void HoldSecretPages(const void* data, std::size_t n) noexcept;

// Drops one holder of each page of [data, data + n), which must have been
// held with the same range. The last holder unlocks the page and lets it be
// dumped again. Wipe the bytes before: unlocking does not.
void ReleaseSecretPages(const void* data, std::size_t n) noexcept;

// How many pages are held now, and how many of them the system locked
// (for tests and diagnostics).
struct SecretPageCount {
  std::size_t held = 0;
  std::size_t locked = 0;
};
SecretPageCount CountSecretPages() noexcept;

}  // namespace vmzim::platform
