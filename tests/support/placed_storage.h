// Storage a test owns for one object, so that the bytes it leaves behind
// can be read after it is destroyed.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>

namespace test {

inline bool AllZero(const std::uint8_t* bytes, std::size_t n) {
  return std::all_of(bytes, bytes + n, [](std::uint8_t b) { return b == 0; });
}

// Filled with a pattern before use; Make constructs the object in it.
template <typename T>
struct Placed {
  alignas(T) std::uint8_t storage[sizeof(T)];
  Placed() { std::fill(std::begin(storage), std::end(storage), 0xEE); }
  T* Make() { return new (storage) T(); }
};

}  // namespace test
