// The secret-memory pool: blocks for key material on pages that are locked
// in memory (out of swap) and excluded from core dumps where the system
// allows it. The pages are mapped, locked and excluded once, in chunks, and
// never given back; a block is handed out and taken back without any system
// call and without a process-wide lock (the free blocks are kept in shards,
// one per group of threads, each with a lock held only for a few pointer
// moves). Every block is all zero bytes when handed out, and is wiped when
// it comes back. GMP's and libgcrypt's secret numbers, the secret
// containers and the key files' records all come from here.
#pragma once
#include <cstddef>

namespace vmzim::platform {

// A block of at least n bytes (n > 0), aligned to 16 bytes and all zero;
// null when the system has no memory left.
void* AllocateSecretBlock(std::size_t n) noexcept;

// Wipes the n bytes asked for and takes the block back; null is ignored.
// block must come from AllocateSecretBlock.
void ReleaseSecretBlock(void* block) noexcept;

// Whether p points into a block of the pool (handed out or free).
bool IsSecretBlock(const void* p) noexcept;

// The n a block was asked with.
std::size_t SecretBlockSize(const void* block) noexcept;

// The pool's pages now, and how many of them the system locked (for tests
// and diagnostics).
struct SecretPoolPages {
  std::size_t mapped = 0;
  std::size_t locked = 0;
};
SecretPoolPages CountSecretPoolPages() noexcept;

}  // namespace vmzim::platform
