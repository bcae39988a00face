#include "crypto/des_parity.h"

namespace vmzim::crypto {

// FIPS 46-3: the low bit of each key byte makes the byte's count of one bits
// odd; the upper seven bits are the key.
void SetOddParity(std::uint8_t* keyBytes) noexcept {
  for (int i = 0; i < 8; ++i) {
    unsigned ones = 0;
    for (unsigned b = keyBytes[i] >> 1; b != 0; b >>= 1) ones += b & 1;
    keyBytes[i] = static_cast<std::uint8_t>((keyBytes[i] & 0xFE) | ((ones & 1) == 0 ? 1 : 0));
  }
}

}  // namespace vmzim::crypto
