// RIPEMD-160 (ISO/IEC 10118-3): the key files derive their keys from
// digests of the passphrase.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace vmzim::crypto {

using Ripemd160Digest = std::array<std::uint8_t, 20>;

// RIPEMD-160 of length bytes, its state in secure memory: the digest that
// hosts take too (facts/ripemd160.h), after the library's set-up.
Ripemd160Digest Ripemd160(const void* data, std::size_t length) noexcept;

// RIPEMD-160 over data given in pieces; one context for one message.
class Ripemd160Context {
 public:
  Ripemd160Context() noexcept;
  ~Ripemd160Context();
  Ripemd160Context(const Ripemd160Context&) = delete;
  Ripemd160Context& operator=(const Ripemd160Context&) = delete;

  void Init() noexcept;
  void Update(const void* data, std::size_t length) noexcept;
  Ripemd160Digest Final() noexcept;

 private:
  void* handle_ = nullptr;  // the library's digest handle
};

}  // namespace vmzim::crypto
