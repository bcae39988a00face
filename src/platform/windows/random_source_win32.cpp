/*
 * Fills a buffer with random bytes from the system's preferred CNG generator.
 */
#include "platform/random_source.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdint>

namespace vmzim::platform {

bool ReadSystemRandom(void* out, std::size_t n) noexcept {
  auto* p = static_cast<std::uint8_t*>(out);
  while (n > 0) {
    // The API takes a ULONG length, so longer buffers are filled piece by piece. On false, earlier
    // pieces may already be written.
    const ULONG chunk = n > 0x10000000u ? 0x10000000u : static_cast<ULONG>(n);
    if (BCryptGenRandom(nullptr, p, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return false;
    p += chunk;
    n -= chunk;
  }
  return true;
}

}  // namespace vmzim::platform
