#include "platform/secure_memory.h"

#include <windows.h>

namespace vmzim::platform {

void SecureWipe(void* data, std::size_t n) noexcept {
  if (data != nullptr && n != 0) SecureZeroMemory(data, n);
}

}  // namespace vmzim::platform
