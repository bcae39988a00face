/*
 * Clears memory with explicit_bzero, which compilers do not optimize away.
 */
#include "platform/secure_memory.h"

#include <string.h>

namespace vmzim::platform {

void SecureWipe(void* data, std::size_t n) noexcept {
  if (data != nullptr && n != 0) explicit_bzero(data, n);
}

}  // namespace vmzim::platform
