// MDC-2 (ISO/IEC 10118-2) with DES as the block cipher.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace vmzim::crypto {

using Mdc2Digest = std::array<std::uint8_t, 16>;

// MDC-2 of length bytes; a final partial block is zero-filled.
Mdc2Digest Mdc2(const void* data, std::size_t length) noexcept;

}  // namespace vmzim::crypto
