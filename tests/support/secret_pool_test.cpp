// The secret-memory pool: blocks of every size come zeroed, aligned and on
// locked, dump-excluded pages, are wiped when they come back, never overlap
// while threads take and return them, and are used again when another
// thread returns them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "fixtures/process_memory.h"
#include "platform/secret_pool.h"
#include "support/placed_storage.h"

using namespace vmzim;

namespace {

using test::AllZero;

constexpr std::uint8_t kKeyByte = 0xA5;

struct Block {
  std::uint8_t* bytes;
  std::size_t n;
};

Block Allocate(std::size_t n) {
  return {static_cast<std::uint8_t*>(platform::AllocateSecretBlock(n)), n};
}

TEST(SecretPoolTest, BlocksOfEverySizeAreZeroAlignedProtectedAndWipedOnRelease) {
  // Around the smallest class, a middle one, the largest, and blocks with a
  // mapping of their own (one again after it came back).
  const std::size_t kSizes[] = {1, 48, 49, 96, 4000, 65520, 65521, 300000, 300000};
  const platform::SecretPoolPages pool = platform::CountSecretPoolPages();
  for (const std::size_t n : kSizes) {
    SCOPED_TRACE(n);
    const Block block = Allocate(n);
    ASSERT_NE(block.bytes, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.bytes) % 16, 0u);
    EXPECT_TRUE(AllZero(block.bytes, n));
    EXPECT_EQ(platform::SecretBlockSize(block.bytes), n);
    EXPECT_TRUE(platform::IsSecretBlock(block.bytes));
    EXPECT_TRUE(platform::IsSecretBlock(block.bytes + n - 1));
    for (const std::uint8_t* page : {block.bytes, block.bytes + n - 1}) {
      const fixture::PageFlags flags = fixture::FlagsOfPage(page);
      if (!flags.known) continue;
      EXPECT_TRUE(flags.dumpExcluded);
      EXPECT_TRUE(flags.locked || pool.locked < pool.mapped);
    }
    std::fill(block.bytes, block.bytes + n, kKeyByte);
    platform::ReleaseSecretBlock(block.bytes);
    // The pool never unmaps: the block's bytes can be read after it came back.
    EXPECT_TRUE(AllZero(block.bytes, n));
  }
  const platform::SecretPoolPages after = platform::CountSecretPoolPages();
  if (after.locked < after.mapped) GTEST_LOG_(INFO) << "the system refused to lock some pool pages";
}

TEST(SecretPoolTest, MemoryOutsideThePoolIsNotSecret) {
  const auto heap = std::make_unique<std::uint8_t[]>(64);
  std::uint8_t stack[16] = {};
  EXPECT_FALSE(platform::IsSecretBlock(heap.get()));
  EXPECT_FALSE(platform::IsSecretBlock(stack));
  EXPECT_FALSE(platform::IsSecretBlock(nullptr));
  platform::ReleaseSecretBlock(nullptr);  // ignored
}

TEST(SecretPoolTest, ThreadsNeverShareABlock) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 3000;
  std::vector<std::thread> threads;
  std::vector<int> damaged(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &damaged] {
      const auto mark = static_cast<std::uint8_t>(t + 1);
      std::vector<Block> live;
      for (int round = 0; round < kRounds; ++round) {
        const std::size_t n = 1 + static_cast<std::size_t>((round * 37 + t * 11) % 700);
        Block block = Allocate(n);
        if (block.bytes == nullptr || !AllZero(block.bytes, n)) ++damaged[t];
        if (block.bytes == nullptr) continue;
        std::fill(block.bytes, block.bytes + n, mark);
        live.push_back(block);
        if (live.size() > 12 || round + 1 == kRounds) {
          // The oldest blocks go back, checked first for another thread's bytes.
          while (live.size() > (round + 1 == kRounds ? 0u : 4u)) {
            const Block old = live.front();
            live.erase(live.begin());
            if (!std::all_of(old.bytes, old.bytes + old.n, [&](std::uint8_t b) { return b == mark; })) {
              ++damaged[t];
            }
            platform::ReleaseSecretBlock(old.bytes);
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(damaged[t], 0) << "thread " << t;
}

TEST(SecretPoolTest, BlocksReturnedByAnotherThreadAreUsedAgain) {
  // A producer allocates, a consumer releases: the pool must not grow with
  // every round because the blocks come back to another thread's shard.
  constexpr int kRounds = 40;
  constexpr int kBlocks = 300;
  std::size_t mappedAfterFirst = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<void*> blocks;
    std::thread producer([&] {
      for (int i = 0; i < kBlocks; ++i) blocks.push_back(platform::AllocateSecretBlock(200));
    });
    producer.join();
    std::thread consumer([&] {
      for (void* block : blocks) platform::ReleaseSecretBlock(block);
    });
    consumer.join();
    if (round == 0) mappedAfterFirst = platform::CountSecretPoolPages().mapped;
  }
  EXPECT_LE(platform::CountSecretPoolPages().mapped, mappedAfterFirst + 32);
}

}  // namespace
