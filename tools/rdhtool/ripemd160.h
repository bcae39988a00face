// RIPEMD-160 (ISO/IEC 10118-3) for the fingerprints and INI-letter hash
// values the tool shows, from the libgcrypt that the component uses too: the
// component's host interface has no digest.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace rdhtool {

inline constexpr std::size_t kRipemd160Bytes = 20;
using Ripemd160Digest = std::array<std::uint8_t, kRipemd160Bytes>;

Ripemd160Digest ComputeRipemd160(std::span<const std::uint8_t> data) noexcept;

}  // namespace rdhtool
