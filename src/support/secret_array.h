// SecretArray<N>: N bytes of key material in place (inside a key record, on
// the stack), usable wherever a std::array of N bytes is. Its pages are held
// locked and out of core dumps while it lives (platform/secret_pages.h);
// the bytes are wiped on destruction, on Clear and when moved from.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/secret_pages.h"
#include "platform/secure_memory.h"

namespace vmzim::support {

template <std::size_t N>
class SecretArray : public std::array<std::uint8_t, N> {
  using Bytes = std::array<std::uint8_t, N>;

 public:
  SecretArray() noexcept : Bytes{} { Hold(); }
  SecretArray(const SecretArray& other) noexcept : Bytes(other) { Hold(); }
  // The bytes move by copy; the source is wiped.
  SecretArray(SecretArray&& other) noexcept : Bytes(other) {
    Hold();
    other.Clear();
  }
  // A copy of plain bytes; a temporary (a digest just computed) is wiped
  // once copied.
  explicit SecretArray(const Bytes& bytes) noexcept : Bytes(bytes) { Hold(); }
  explicit SecretArray(Bytes&& bytes) noexcept : Bytes(bytes) {
    Hold();
    platform::SecureWipe(bytes.data(), N);
  }
  ~SecretArray() {
    Clear();
    platform::ReleaseSecretPages(this->data(), N);
  }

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

 private:
  void Hold() noexcept { platform::HoldSecretPages(this->data(), N); }
};

}  // namespace vmzim::support
