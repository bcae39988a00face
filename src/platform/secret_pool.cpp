// The pool's layout. Pages come in chunks of kChunkBytes, mapped, locked and
// excluded from dumps once (page_lock.h) and never unmapped. A chunk is cut
// into blocks of eleven size classes (64 bytes to 64 KiB, header included);
// a request beyond the largest class gets a mapping of its own, which is
// kept for a later request of that size when it comes back. Each block
// starts with a 16-byte header: the link of the free list it sits on and
// the size it was asked with, so a release needs no size from its caller
// (libgcrypt's free passes none).
//
// Free blocks sit on the lists of kShards shards; a thread takes from and
// gives back to the shard it was assigned on its first call, and borrows
// from the others before the pool grows. Each shard, the growth and the
// table of mapped regions have a spin lock of their own, held for a few
// pointer moves and never across a system call: the mapping of a new chunk
// happens outside every lock. Everything here has constant initialization
// and no destructor, since secrets of static storage duration come back
// during exit.
#include "platform/secret_pool.h"

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/page_lock.h"
#include "platform/secure_memory.h"

namespace vmzim::platform {

namespace {

constexpr std::size_t kHeaderBytes = 16;
constexpr std::size_t kSmallestBlock = 64;
constexpr std::size_t kClasses = 11;  // 64 B << 0 ... 64 B << 10 = 64 KiB
constexpr std::size_t kLargestBlock = kSmallestBlock << (kClasses - 1);
constexpr std::size_t kChunkBytes = 128 * 1024;
constexpr std::size_t kShards = 16;
// Blocks of the small classes are cut from a chunk this many at a time, so
// that the growth lock is taken once per batch.
constexpr std::size_t kCutBatchBytes = 4096;
// 1 GiB of chunks; a pool that would need more fails its allocations.
constexpr std::size_t kMaxRegions = 8192;

struct alignas(kHeaderBytes) Header {
  Header* next;              // on a free list
  std::uint32_t requested;   // the n of AllocateSecretBlock
  std::uint32_t largeBytes;  // usable bytes of a block with a mapping of its own; 0 otherwise
};
static_assert(sizeof(Header) == kHeaderBytes);

// A lock for a few instructions: no system call unless it must wait.
class SpinLock {
 public:
  void Lock() noexcept {
    for (unsigned spins = 0; held_.exchange(true, std::memory_order_acquire); ++spins) {
      while (held_.load(std::memory_order_relaxed)) {
        if (++spins > 64) std::this_thread::yield();
      }
    }
  }
  bool TryLock() noexcept {
    return !held_.load(std::memory_order_relaxed) &&
           !held_.exchange(true, std::memory_order_acquire);
  }
  void Unlock() noexcept { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

class Guard {
 public:
  explicit Guard(SpinLock& lock) noexcept : lock_(lock) { lock_.Lock(); }
  ~Guard() { lock_.Unlock(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  SpinLock& lock_;
};

struct alignas(64) Shard {
  SpinLock lock;
  Header* free[kClasses] = {};
};

// A mapped region: a chunk, or the mapping of one large block.
struct Region {
  std::uintptr_t begin;
  std::uintptr_t end;
  bool large;
  std::atomic<bool> largeInUse;
};

constinit Shard gShards[kShards] = {};
constinit std::atomic<unsigned> gNextShard{0};
thread_local constinit unsigned tShard = kShards;  // kShards: not yet assigned

constinit SpinLock gGrowth;                   // gCut, gCutEnd, appending to gRegions
constinit std::uintptr_t gCut = 0;            // the unused rest of the newest chunk
constinit std::uintptr_t gCutEnd = 0;
constinit Region gRegions[kMaxRegions] = {};  // [0, gRegionCount) are valid
constinit std::atomic<std::size_t> gRegionCount{0};

constinit std::atomic<std::size_t> gMappedPages{0};
constinit std::atomic<std::size_t> gLockedPages{0};

Shard& ThisThreadsShard() noexcept {
  if (tShard == kShards) tShard = gNextShard.fetch_add(1, std::memory_order_relaxed) % kShards;
  return gShards[tShard];
}

std::size_t ClassOf(std::size_t n) noexcept {
  std::size_t c = 0;
  while ((kSmallestBlock << c) < n + kHeaderBytes) ++c;
  return c;
}

std::size_t BlockBytes(std::size_t c) noexcept { return kSmallestBlock << c; }

Header* HeaderOf(const void* block) noexcept {
  return reinterpret_cast<Header*>(
      const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(block) - kHeaderBytes));
}

void* BlockOf(Header* header, std::size_t n) noexcept {
  header->next = nullptr;
  header->requested = static_cast<std::uint32_t>(n);
  return reinterpret_cast<std::uint8_t*>(header) + kHeaderBytes;
}

// Maps bytes of locked, dump-excluded pages; called outside every lock.
std::uintptr_t Map(std::size_t bytes) noexcept {
  bool locked = false;
  void* first = MapSecretPages(bytes, &locked);
  if (first == nullptr) return 0;
  const std::size_t pages = bytes / SystemPageSize();
  gMappedPages.fetch_add(pages, std::memory_order_relaxed);
  if (locked) gLockedPages.fetch_add(pages, std::memory_order_relaxed);
  return reinterpret_cast<std::uintptr_t>(first);
}

// Under gGrowth. False when the table is full.
bool Register(std::uintptr_t begin, std::size_t bytes, bool large) noexcept {
  const std::size_t count = gRegionCount.load(std::memory_order_relaxed);
  if (count == kMaxRegions) return false;
  Region& region = gRegions[count];
  region.begin = begin;
  region.end = begin + bytes;
  region.large = large;
  region.largeInUse.store(large, std::memory_order_relaxed);
  gRegionCount.store(count + 1, std::memory_order_release);
  return true;
}

Region* RegionOf(const void* p) noexcept {
  const auto address = reinterpret_cast<std::uintptr_t>(p);
  const std::size_t count = gRegionCount.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < count; ++i) {
    if (gRegions[i].begin <= address && address < gRegions[i].end) return &gRegions[i];
  }
  return nullptr;
}

Header* PopFrom(Shard& shard, std::size_t c) noexcept {
  Header* header = shard.free[c];
  if (header != nullptr) shard.free[c] = header->next;
  return header;
}

// Cuts blocks of class c from the newest chunk, mapping a new one when the
// rest is too small: the first block for the caller, the others onto shard.
Header* Cut(std::size_t c, Shard& shard) noexcept {
  const std::size_t size = BlockBytes(c);
  const std::size_t batch = size < kCutBatchBytes ? kCutBatchBytes / size : 1;
  std::uintptr_t first = 0;
  std::size_t cut = 0;
  {
    const Guard guard(gGrowth);
    cut = (gCutEnd - gCut) / size;
    if (cut > batch) cut = batch;
    first = gCut;
    gCut += cut * size;
  }
  if (cut == 0) {
    // The rest of the newest chunk (smaller than this block) stays unused.
    const std::uintptr_t chunk = Map(kChunkBytes);
    if (chunk == 0) return nullptr;
    const Guard guard(gGrowth);
    if (!Register(chunk, kChunkBytes, false)) return nullptr;
    cut = batch;
    first = chunk;
    gCut = chunk + cut * size;
    gCutEnd = chunk + kChunkBytes;
  }
  if (cut > 1) {
    const Guard guard(shard.lock);
    for (std::size_t i = 1; i < cut; ++i) {
      auto* spare = reinterpret_cast<Header*>(first + i * size);
      spare->next = shard.free[c];
      shard.free[c] = spare;
    }
  }
  return reinterpret_cast<Header*>(first);
}

void* AllocateSmall(std::size_t n) noexcept {
  const std::size_t c = ClassOf(n);
  Shard& own = ThisThreadsShard();
  Header* header = nullptr;
  {
    const Guard guard(own.lock);
    header = PopFrom(own, c);
  }
  for (std::size_t i = 0; header == nullptr && i < kShards; ++i) {
    Shard& other = gShards[i];
    if (&other == &own || !other.lock.TryLock()) continue;
    header = PopFrom(other, c);
    other.lock.Unlock();
  }
  if (header == nullptr) header = Cut(c, own);
  return header == nullptr ? nullptr : BlockOf(header, n);
}

void* AllocateLarge(std::size_t n) noexcept {
  const std::size_t page = SystemPageSize();
  const std::size_t bytes = (n + kHeaderBytes + page - 1) & ~(page - 1);
  {
    // A large block that came back and fits.
    const std::size_t count = gRegionCount.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < count; ++i) {
      Region& region = gRegions[i];
      bool idle = false;
      if (!region.large || region.end - region.begin < bytes ||
          !region.largeInUse.compare_exchange_strong(idle, true, std::memory_order_acquire)) {
        continue;
      }
      return BlockOf(reinterpret_cast<Header*>(region.begin), n);
    }
  }
  const std::uintptr_t mapping = Map(bytes);
  if (mapping == 0) return nullptr;
  auto* header = reinterpret_cast<Header*>(mapping);
  header->largeBytes = static_cast<std::uint32_t>(bytes - kHeaderBytes);
  const Guard guard(gGrowth);
  if (!Register(mapping, bytes, true)) return nullptr;
  return BlockOf(header, n);
}

}  // namespace

void* AllocateSecretBlock(std::size_t n) noexcept {
  if (n == 0 || n > 0xFFFF0000u) return nullptr;
  return n + kHeaderBytes <= kLargestBlock ? AllocateSmall(n) : AllocateLarge(n);
}

void ReleaseSecretBlock(void* block) noexcept {
  if (block == nullptr) return;
  Header* header = HeaderOf(block);
  SecureWipe(block, header->requested);
  if (header->largeBytes != 0) {
    if (Region* region = RegionOf(header)) {
      region->largeInUse.store(false, std::memory_order_release);
    }
    return;
  }
  const std::size_t c = ClassOf(header->requested);
  Shard& own = ThisThreadsShard();
  const Guard guard(own.lock);
  header->next = own.free[c];
  own.free[c] = header;
}

bool IsSecretBlock(const void* p) noexcept { return p != nullptr && RegionOf(p) != nullptr; }

std::size_t SecretBlockSize(const void* block) noexcept { return HeaderOf(block)->requested; }

SecretPoolPages CountSecretPoolPages() noexcept {
  return {gMappedPages.load(std::memory_order_relaxed),
          gLockedPages.load(std::memory_order_relaxed)};
}

}  // namespace vmzim::platform
