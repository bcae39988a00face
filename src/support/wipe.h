// Wiping key material, and the one place that sees wiped memory go.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/secure_memory.h"

namespace vmzim::support {

// Overwrites key material with zeros; the compiler cannot drop the store.
inline void Wipe(void* data, std::size_t n) noexcept { platform::SecureWipe(data, n); }

template <typename T, std::size_t N>
void Wipe(std::array<T, N>& a) noexcept {
  platform::SecureWipe(a.data(), sizeof(T) * N);
}

// Heap memory that held secrets is handed here after its wipe, right before
// it is freed: the secret containers' storage and WideString's buffers.
// Calls the observer, when one is set, with the bytes as they are freed.
void WipedBeforeRelease(const void* data, std::size_t n) noexcept;

// Tests only: sets the observer of WipedBeforeRelease (null for none) and
// returns the one set before.
using WipedReleaseObserver = void (*)(const void* data, std::size_t n);
WipedReleaseObserver ObserveWipedReleases(WipedReleaseObserver observer) noexcept;

}  // namespace vmzim::support
