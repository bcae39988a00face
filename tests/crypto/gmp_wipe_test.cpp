// GMP's memory functions under the GMP backend: while the private operation
// runs, and when its kept state is forgotten, every block GMP takes comes
// from the secret-memory pool (locked, out of core dumps, wiped when it
// comes back), none from the functions found before. The test installs
// recording functions before the backend's first use (a process of its
// own), so the backend's functions stack on top of them; a block that the
// recording functions made before is still freed through them, wiped.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "crypto/private_backend.h"
#include "crypto/rsa.h"
#include "fixtures/test_keys.h"
#include "platform/secret_pool.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;

namespace {

void* (*baseAllocate)(std::size_t) = nullptr;
void* (*baseReallocate)(void*, std::size_t, std::size_t) = nullptr;
void (*baseRelease)(void*, std::size_t) = nullptr;
int baseAllocations = 0;
int baseFrees = 0;
int dirtyFrees = 0;

void* Allocate(std::size_t size) {
  ++baseAllocations;
  return baseAllocate(size);
}

void* Reallocate(void* block, std::size_t oldSize, std::size_t newSize) {
  ++baseAllocations;
  ++dirtyFrees;  // the old block's bytes would stay behind
  return baseReallocate(block, oldSize, newSize);
}

void Release(void* block, std::size_t size) {
  ++baseFrees;
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) {
      ++dirtyFrees;
      break;
    }
  }
  baseRelease(block, size);
}

TEST(GmpPoolAllocator, ThePrivateOperationsNumbersComeFromThePool) {
  mp_get_memory_functions(&baseAllocate, &baseReallocate, &baseRelease);
  mp_set_memory_functions(Allocate, Reallocate, Release);
  mpz_t before;  // made through the recording functions
  mpz_init_set_ui(before, 12345);

  const fixture::TestRsaKey& key = fixture::TestKey(0);
  RsaBlock m{};
  for (std::size_t i = 1; i < kRsaBytes; ++i) m[i] = static_cast<std::uint8_t>(i * 31 + 7);
  RsaBlock out{};
  ASSERT_EQ(RsaPrivatePowerWith(PrivateBackend::Gmp, platform::SystemRandom(), nullptr,
                                key.Modulus(), key.PrivateExponent(), m, out),
            PrivateResult::Done);
  EXPECT_EQ(baseAllocations, 1);  // only the number made before
  EXPECT_EQ(baseFrees, 0);
  EXPECT_GT(platform::CountSecretPoolPages().mapped, 0u);

  mpz_clear(before);  // back to the functions that made it, wiped
  EXPECT_EQ(baseFrees, 1);
  EXPECT_EQ(dirtyFrees, 0);
}

}  // namespace
