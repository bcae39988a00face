// GMP's memory functions under the GMP backend: every block GMP frees while
// the private operation runs, and when its kept state is forgotten, comes
// back wiped. The test installs recording
// functions before the backend's first use (a process of its own), so the
// wiping allocator stacks on top of them and frees through them.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "crypto/private_backend.h"
#include "crypto/rsa.h"
#include "fixtures/test_keys.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;

namespace {

void* (*baseAllocate)(std::size_t) = nullptr;
void* (*baseReallocate)(void*, std::size_t, std::size_t) = nullptr;
void (*baseRelease)(void*, std::size_t) = nullptr;
int frees = 0;
int dirtyFrees = 0;

void* Allocate(std::size_t size) { return baseAllocate(size); }

// The wiping allocator never asks for a reallocation; one would keep the old
// block's contents, so it counts as a dirty free.
void* Reallocate(void* block, std::size_t oldSize, std::size_t newSize) {
  ++dirtyFrees;
  return baseReallocate(block, oldSize, newSize);
}

void Release(void* block, std::size_t size) {
  ++frees;
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) {
      ++dirtyFrees;
      break;
    }
  }
  baseRelease(block, size);
}

TEST(GmpWipingAllocator, EveryBlockFreedByThePrivateOperationIsWiped) {
  mp_get_memory_functions(&baseAllocate, &baseReallocate, &baseRelease);
  mp_set_memory_functions(Allocate, Reallocate, Release);
  const fixture::TestRsaKey& key = fixture::TestKey(0);
  RsaBlock m{};
  for (std::size_t i = 1; i < kRsaBytes; ++i) m[i] = static_cast<std::uint8_t>(i * 31 + 7);
  RsaBlock out{};
  ASSERT_TRUE(
      RsaPrivatePowerWith(PrivateBackend::Gmp, key.Modulus(), key.PrivateExponent(), m, out));
  EXPECT_GT(frees, 20);
  EXPECT_EQ(dirtyFrees, 0);
  const int freesBefore = frees;
  ForgetPrivateKeys();  // the kept factors and blinding pair
  EXPECT_GE(frees, freesBefore + 9);
  EXPECT_EQ(dirtyFrees, 0);
}

}  // namespace
