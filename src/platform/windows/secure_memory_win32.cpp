#include "platform/secure_memory.h"

#include <windows.h>

namespace platform {

void SecureWipe(void* data, std::size_t n) noexcept {
  if (data != nullptr && n != 0) SecureZeroMemory(data, n);
}

}  // namespace platform
