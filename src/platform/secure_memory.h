// Wiping memory that held key material.
#pragma once
#include <cstddef>

namespace vmzim::platform {

// Overwrites n bytes with zeros in a way the compiler cannot drop
// (explicit_bzero on POSIX, SecureZeroMemory on Windows).
void SecureWipe(void* data, std::size_t n) noexcept;

}  // namespace vmzim::platform
