// Contracts of the small platform services, one source set for Windows and
// POSIX: ProgID lookup, the random source and wiping.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "com_runtime/prog_id.h"
#include "platform/random_source.h"
#include "platform/secure_memory.h"
#include "support/class_registration.h"

using namespace vmzim;
using namespace vmzim::platform;

namespace {

constexpr CLSID kTestClass = {
    0x6F1C2D3E, 0x4A5B, 0x4C6D, {0x8E, 0x9F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65}};
constexpr CLSID kUnknownClass = {
    0x6F1C2D3F, 0x4A5B, 0x4C6D, {0x8E, 0x9F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65}};

TEST(PlatformTest, ProgIdOfARegisteredClass) {
  std::u16string progId = u"unchanged";
  EXPECT_FALSE(com_runtime::ProgIdFromClassId(kUnknownClass, progId));
  test::ScopedClassRegistration registration(kTestClass, u"Velmont.Test.1");
  ASSERT_TRUE(com_runtime::ProgIdFromClassId(kTestClass, progId));
  EXPECT_EQ(progId, u"Velmont.Test.1");
  EXPECT_FALSE(com_runtime::ProgIdFromClassId(kUnknownClass, progId));
}

TEST(PlatformTest, SystemRandomFillsEveryByte) {
  EXPECT_TRUE(platform::ReadSystemRandom(nullptr, 0));
  // Each of the 64 positions is non-zero in at least one of a few reads;
  // a zero left behind in all of them would show an unfilled stretch.
  std::array<std::uint8_t, 64> seen{};
  for (int round = 0; round < 8; ++round) {
    std::array<std::uint8_t, 64> bytes{};
    ASSERT_TRUE(platform::ReadSystemRandom(bytes.data(), bytes.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i) seen[i] |= bytes[i];
  }
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_NE(seen[i], 0) << "byte " << i;
  std::array<std::uint8_t, 32> a{}, b{};
  ASSERT_TRUE(platform::ReadSystemRandom(a.data(), a.size()));
  ASSERT_TRUE(platform::ReadSystemRandom(b.data(), b.size()));
  EXPECT_NE(a, b);
}

TEST(PlatformTest, SecureWipeZeroesExactlyTheRange) {
  std::array<std::uint8_t, 8> bytes;
  bytes.fill(0xA5);
  platform::SecureWipe(bytes.data() + 1, 6);
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 8>{0xA5, 0, 0, 0, 0, 0, 0, 0xA5}));
  platform::SecureWipe(nullptr, 0);
  platform::SecureWipe(bytes.data(), 0);
  EXPECT_EQ(bytes[0], 0xA5);
}

}  // namespace
