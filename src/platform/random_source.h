#pragma once
#include <cstddef>

namespace vmzim::platform {

// Fills n bytes from the operating system's cryptographic random source
// (getrandom on Linux, BCryptGenRandom on Windows). Returns false when the
// source fails; the buffer content is then unspecified.
bool ReadSystemRandom(void* out, std::size_t n) noexcept;

}  // namespace vmzim::platform
