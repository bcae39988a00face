// DES key parity.
#pragma once
#include <cstdint>

namespace vmzim::crypto {

// DES odd parity (FIPS 46-3) on 8 key bytes, in place.
void SetOddParity(std::uint8_t* keyBytes) noexcept;

}  // namespace vmzim::crypto
