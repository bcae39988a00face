/*
 * Keeps one process-wide callback in an atomic, to be shown wiped memory before release.
 */
#include "support/wipe.h"

#include <atomic>

namespace vmzim::support {

namespace {

constinit std::atomic<WipedReleaseObserver> gObserver{nullptr};

}  // namespace

void WipedBeforeRelease(const void* data, std::size_t n) noexcept {
  // A single load serves test and call, so a concurrent reset cannot cause a null call.
  if (const WipedReleaseObserver observer = gObserver.load(std::memory_order_acquire)) {
    observer(data, n);
  }
}

WipedReleaseObserver ObserveWipedReleases(WipedReleaseObserver observer) noexcept {
  return gObserver.exchange(observer, std::memory_order_acq_rel);
}

}  // namespace vmzim::support
