// Objects and containers of key material on the secret-memory pool
// (platform/secret_pool.h): locked, out of core dumps, wiped when freed.
// A long-lived holder of secrets in place (SecretArray members, key
// records) is allocated here, so that what it holds never sits in ordinary
// heap pages.
#pragma once
#include <cstddef>

#include "platform/secret_pool.h"
#include "support/errors.h"

namespace vmzim::support {

// The pool as a standard allocator, for the containers of such holders
// (std::vector<ContactRecord, SecretAllocator<ContactRecord>>). Throws
// E_OUTOFMEMORY.
template <typename T>
struct SecretAllocator {
  static_assert(alignof(T) <= 16, "the pool aligns its blocks to 16 bytes");
  using value_type = T;

  SecretAllocator() noexcept = default;
  template <typename U>
  SecretAllocator(const SecretAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) ThrowHresult(E_OUTOFMEMORY);
    void* block = platform::AllocateSecretBlock(n * sizeof(T));
    if (block == nullptr) ThrowHresult(E_OUTOFMEMORY);
    return static_cast<T*>(block);
  }
  void deallocate(T* p, std::size_t) noexcept { platform::ReleaseSecretBlock(p); }

  template <typename U>
  bool operator==(const SecretAllocator<U>&) const noexcept {
    return true;
  }
};

// A base class whose objects are allocated from the pool by new (and
// std::make_unique), derived classes included.
class SecretAllocated {
 public:
  static void* operator new(std::size_t bytes) {
    void* block = platform::AllocateSecretBlock(bytes);
    if (block == nullptr) ThrowHresult(E_OUTOFMEMORY);
    return block;
  }
  static void operator delete(void* block) noexcept { platform::ReleaseSecretBlock(block); }
};

}  // namespace vmzim::support
