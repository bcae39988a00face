#include "platform/secure_memory.h"

#include <windows.h>
#include <intrin.h>

namespace vmzim::platform {

// rep stosb in an asm statement the compiler cannot drop, as SecureZeroMemory
// does on x64; the headers' 32-bit SecureZeroMemory stores one volatile byte
// at a time, several times slower for the stack wiped after each
// exponentiation.
void SecureWipe(void* data, std::size_t n) noexcept {
  if (data != nullptr && n != 0) __stosb(static_cast<unsigned char*>(data), 0, n);
}

}  // namespace vmzim::platform
