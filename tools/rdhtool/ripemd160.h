// RIPEMD-160 (ISO/IEC 10118-3, the algorithm of Dobbertin, Bosselaers and
// Preneel), for the fingerprints and INI-letter hash values the tool shows.
// The tool computes them itself: it reaches the component only through its
// host interface, which has no digest.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace rdhtool {

inline constexpr std::size_t kRipemd160Bytes = 20;
using Ripemd160Digest = std::array<std::uint8_t, kRipemd160Bytes>;

// Incremental hashing: Update any number of times, then Finish once.
class Ripemd160 {
 public:
  Ripemd160() noexcept;
  void Update(std::span<const std::uint8_t> data) noexcept;
  // Pads the message (the MD4 rule: 0x80, zeros, the bit length as a
  // little-endian 64-bit number) and returns the digest; the object must not
  // be used afterwards.
  Ripemd160Digest Finish() noexcept;

 private:
  void Compress(const std::uint8_t* block) noexcept;

  std::array<std::uint32_t, 5> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t totalBytes_ = 0;
};

Ripemd160Digest ComputeRipemd160(std::span<const std::uint8_t> data) noexcept;

}  // namespace rdhtool
