#pragma once
#include <array>
#include <cstddef>

#include "platform/secure_memory.h"

// Overwrites key material with zeros; the compiler cannot drop the store.
inline void Wipe(void* data, std::size_t n) noexcept { platform::SecureWipe(data, n); }

template <typename T, std::size_t N>
void Wipe(std::array<T, N>& a) noexcept {
  platform::SecureWipe(a.data(), sizeof(T) * N);
}
