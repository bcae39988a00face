// SecretArray<N>: N bytes of key material in place (inside a key record, on
// the stack), usable wherever a std::array of N bytes is. The bytes are
// wiped on destruction, on Clear and when moved from. It locks nothing
// itself: one that lives long lies inside an object that comes from the
// secret-memory pool (support/secret_allocator.h: the key files and their
// contact records), so its pages are locked and out of core dumps; one on
// the stack lives for the microseconds of a call and is only wiped (see
// docs/decisions.md).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/secure_memory.h"

namespace vmzim::support {

template <std::size_t N>
class SecretArray : public std::array<std::uint8_t, N> {
  using Bytes = std::array<std::uint8_t, N>;

 public:
  SecretArray() noexcept : Bytes{} {}
  SecretArray(const SecretArray& other) noexcept = default;
  // The bytes move by copy; the source is wiped.
  SecretArray(SecretArray&& other) noexcept : Bytes(other) { other.Clear(); }
  // A copy of plain bytes; a temporary (a digest just computed) is wiped
  // once copied.
  explicit SecretArray(const Bytes& bytes) noexcept : Bytes(bytes) {}
  explicit SecretArray(Bytes&& bytes) noexcept : Bytes(bytes) {
    platform::SecureWipe(bytes.data(), N);
  }
  ~SecretArray() { Clear(); }

  SecretArray& operator=(const SecretArray& other) noexcept {
    Bytes::operator=(other);
    return *this;
  }
  SecretArray& operator=(SecretArray&& other) noexcept {
    if (this != &other) {
      Bytes::operator=(other);
      other.Clear();
    }
    return *this;
  }
  SecretArray& operator=(const Bytes& bytes) noexcept {
    Bytes::operator=(bytes);
    return *this;
  }
  SecretArray& operator=(Bytes&& bytes) noexcept {
    Bytes::operator=(bytes);
    platform::SecureWipe(bytes.data(), N);
    return *this;
  }

  // All bytes zero.
  void Clear() noexcept { platform::SecureWipe(this->data(), N); }
};

}  // namespace vmzim::support
