// The holders of each secret page, counted in a fixed table: the system
// lock is not counted (one munlock or VirtualUnlock frees the page for
// every buffer on it), so the first holder locks and the last unlocks.
#include "platform/secret_pages.h"

#include <cstdint>
#include <mutex>
#include <new>

#include "platform/page_lock.h"

namespace vmzim::platform {

namespace {

struct HeldPage {
  std::uintptr_t page;
  std::uint32_t holders;
  bool locked;
};

// 16 MiB of 4 KiB pages, far beyond the lock limits systems grant. A page
// that finds the table full is not counted: it stays unlocked, and its
// release finds nothing to drop.
constexpr std::size_t kMaxHeldPages = 4096;

constinit HeldPage gPages[kMaxHeldPages] = {};
constinit std::size_t gHeld = 0;  // gPages[0, gHeld) are in use; under TableLock()

// The lock of the table, made on first use and never destroyed: secrets of
// static storage duration let go of their pages during exit, after the
// destructors of this file's statics would have run. (std::mutex has no
// constant initializer with every C++ library, so it cannot be constinit.)
std::mutex& TableLock() noexcept {
  alignas(std::mutex) static unsigned char storage[sizeof(std::mutex)];
  static std::mutex* const lock = new (storage) std::mutex();
  return *lock;
}

HeldPage* Find(std::uintptr_t page) noexcept {
  for (std::size_t i = 0; i < gHeld; ++i) {
    if (gPages[i].page == page) return &gPages[i];
  }
  return nullptr;
}

// Calls visit(page start) for each page that [data, data + n) touches.
template <typename Visit>
void ForEachPage(const void* data, std::size_t n, Visit visit) noexcept {
  if (data == nullptr || n == 0) return;
  const std::uintptr_t size = SystemPageSize();
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = begin & ~(size - 1);
  const std::uintptr_t last = (begin + (n - 1)) & ~(size - 1);
  for (std::uintptr_t page = first;; page += size) {
    visit(page, static_cast<std::size_t>(size));
    if (page == last) break;
  }
}

}  // namespace

void HoldSecretPages(const void* data, std::size_t n) noexcept {
  const std::lock_guard<std::mutex> guard(TableLock());
  ForEachPage(data, n, [](std::uintptr_t page, std::size_t size) {
    if (HeldPage* held = Find(page)) {
      ++held->holders;
    } else if (gHeld < kMaxHeldPages) {
      gPages[gHeld++] = {page, 1, LockPages(reinterpret_cast<void*>(page), size)};
    }
  });
}

void ReleaseSecretPages(const void* data, std::size_t n) noexcept {
  const std::lock_guard<std::mutex> guard(TableLock());
  ForEachPage(data, n, [](std::uintptr_t page, std::size_t size) {
    HeldPage* held = Find(page);
    if (held == nullptr || --held->holders != 0) return;
    UnlockPages(reinterpret_cast<void*>(page), size, held->locked);
    *held = gPages[--gHeld];
  });
}

SecretPageCount CountSecretPages() noexcept {
  const std::lock_guard<std::mutex> guard(TableLock());
  SecretPageCount count;
  count.held = gHeld;
  for (std::size_t i = 0; i < gHeld; ++i) {
    if (gPages[i].locked) ++count.locked;
  }
  return count;
}

}  // namespace vmzim::platform
