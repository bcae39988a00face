/*
 * Fills a buffer from getrandom, continuing after short reads and interrupting signals; on false,
 * the buffer may be partly filled.
 */
#include "platform/random_source.h"

#include <errno.h>
#include <sys/random.h>

#include <cstdint>

namespace vmzim::platform {

bool ReadSystemRandom(void* out, std::size_t n) noexcept {
  auto* p = static_cast<std::uint8_t*>(out);
  while (n > 0) {
    ssize_t got = getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace vmzim::platform
