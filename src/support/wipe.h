#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/secure_memory.h"

// Overwrites key material with zeros; the compiler cannot drop the store.
inline void Wipe(void* data, std::size_t n) noexcept { platform::SecureWipe(data, n); }

template <typename T, std::size_t N>
void Wipe(std::array<T, N>& a) noexcept {
  platform::SecureWipe(a.data(), sizeof(T) * N);
}

// A fixed-size buffer that may hold key material; wiped when dropped.
template <std::size_t N>
struct WipedArray {
  std::array<std::uint8_t, N> bytes{};
  ~WipedArray() { Wipe(bytes); }
  std::uint8_t* data() noexcept { return bytes.data(); }
  const std::uint8_t* data() const noexcept { return bytes.data(); }
  static constexpr std::size_t size() noexcept { return N; }
  std::uint8_t& operator[](std::size_t i) noexcept { return bytes[i]; }
  const std::uint8_t& operator[](std::size_t i) const noexcept { return bytes[i]; }
};
