#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

using Ripemd160Digest = std::array<std::uint8_t, 20>;
using Mdc2Digest = std::array<std::uint8_t, 16>;

// RIPEMD-160 (ISO/IEC 10118-3) of length bytes.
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

// MDC-2 (ISO/IEC 10118-2) with DES; a final partial block is zero-filled.
Mdc2Digest Mdc2(const void* data, std::size_t length) noexcept;

// DES odd parity (FIPS 46-3) on 8 key bytes, in place.
void SetOddParity(std::uint8_t* keyBytes) noexcept;
