// The secret containers and WideString leave no key bytes behind: a
// container placed in storage the test owns is read back after it let go,
// and heap storage is seen through the wipe observer right before it is
// freed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <vector>

#include "support/placed_storage.h"
#include "support/secret_array.h"
#include "support/secret_buffer.h"
#include "support/wide_string.h"
#include "support/wipe.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;

namespace {

// Any value but zero will do: a byte that escapes the wipe must differ from a wiped one.
constexpr std::uint8_t kKeyByte = 0xA5;

using test::AllZero;
using test::Placed;

// What the wipe observer saw while it was installed.
struct Releases {
  // Static because the observer is a plain function without a context argument; a test must clear
  // it before counting.
  static inline std::vector<std::vector<std::uint8_t>> seen;
  static void Observe(const void* data, std::size_t n) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Copies the bytes, since the storage is freed right after the observer returns.
    seen.emplace_back(bytes, bytes + n);
  }
};

// Installs the observer for one test and puts the previous one back afterwards, so that releases
// in other tests are not recorded.
class WipeObserved : public ::testing::Test {
 protected:
  void SetUp() override {
    Releases::seen.clear();
    previous_ = ObserveWipedReleases(&Releases::Observe);
  }
  void TearDown() override { ObserveWipedReleases(previous_); }

  // Every release seen was wiped; returns how many there were.
  static std::size_t WipedReleases() {
    for (const auto& bytes : Releases::seen) {
      EXPECT_TRUE(AllZero(bytes.data(), bytes.size()))
          << "released with key bytes, size " << bytes.size();
    }
    return Releases::seen.size();
  }

 private:
  WipedReleaseObserver previous_ = nullptr;
};

using Array = SecretArray<40>;

// A way of letting a secret go. Placed runs no destructor, so drop must end the object's lifetime
// itself, exactly once.
struct ArrayCase {
  const char* behaviour;
  std::function<void(Array& secret)> drop;  // leaves the bytes of secret wiped
};

TEST(SecretArrayTest, LeavesNoKeyBytesInItsStorage) {
  const ArrayCase kCases[] = {
      {"destroyed", [](Array& a) { a.~Array(); }},
      {"cleared",
       [](Array& a) {
         a.Clear();
         a.~Array();
       }},
      {"moved from by construction",
       [](Array& a) {
         const Array taken(std::move(a));
         EXPECT_EQ(taken[39], kKeyByte);
         a.~Array();
       }},
      {"moved from by assignment",
       [](Array& a) {
         Array taken;
         taken = std::move(a);
         EXPECT_EQ(taken[0], kKeyByte);
         a.~Array();
       }},
  };
  for (const ArrayCase& c : kCases) {
    SCOPED_TRACE(c.behaviour);
    Placed<Array> placed;
    Array* secret = placed.Make();
    secret->fill(kKeyByte);
    c.drop(*secret);
    // Checks the full storage, not just the 40 key bytes. Placed filled it with 0xEE beforehand,
    // so a byte that nobody wrote would fail as well.
    EXPECT_TRUE(AllZero(placed.storage, sizeof placed.storage));
  }
}

TEST(SecretArrayTest, WipesAPlainTemporaryItTakes) {
  std::array<std::uint8_t, 40> digest{};
  digest.fill(kKeyByte);
  // Moving a std::array of bytes only copies them, so the source would keep the key unless
  // SecretArray wiped it.
  const Array taken(std::move(digest));
  EXPECT_EQ(taken[7], kKeyByte);
  EXPECT_TRUE(AllZero(digest.data(), digest.size()));  // NOLINT: read after move on purpose
  std::array<std::uint8_t, 40> kept{};
  kept.fill(kKeyByte);
  const Array copied(kept);
  EXPECT_EQ(kept[7], kKeyByte);  // an lvalue is copied, not wiped
}

// A change to a buffer of 40 key bytes and what must be left in it.
struct BufferCase {
  const char* behaviour;
  std::function<void(SecretBuffer& secret)> change;
  std::size_t sizeAfter;
  std::size_t keyBytesAfter;  // leading bytes still kKeyByte; the rest are zero
};

TEST_F(WipeObserved, SecretBufferWipesEveryStorageItLetsGo) {
  const std::uint8_t more[8] = {kKeyByte, kKeyByte, kKeyByte, kKeyByte,
                                kKeyByte, kKeyByte, kKeyByte, kKeyByte};
  // Appending 8 bytes to 40 gives 48. In the row that appends from itself the source lies in the
  // storage being replaced, so its bytes must be copied before that storage is wiped.
  const BufferCase kCases[] = {
      {"cleared", [](SecretBuffer& b) { b.Clear(); }, 0, 0},
      {"grown", [](SecretBuffer& b) { b.Resize(100); }, 100, 40},
      {"shrunk", [](SecretBuffer& b) { b.Resize(10); }, 10, 10},
      {"resized to nothing", [](SecretBuffer& b) { b.Resize(0); }, 0, 0},
      {"appended to", [&](SecretBuffer& b) { b.Append(more, sizeof more); }, 48, 48},
      {"appended to from itself", [](SecretBuffer& b) { b.Append(b.data(), 8); }, 48, 48},
      {"assigned over", [](SecretBuffer& b) { b = SecretBuffer(3); }, 3, 0},
  };
  for (const BufferCase& c : kCases) {
    SCOPED_TRACE(c.behaviour);
    Releases::seen.clear();
    SecretBuffer secret(40);
    std::fill(secret.data(), secret.data() + secret.size(), kKeyByte);
    c.change(secret);
    // Counted while secret is alive: the one release is the old storage, and the buffer's present
    // storage would add another when it is destroyed.
    EXPECT_EQ(WipedReleases(), 1u);
    ASSERT_EQ(secret.size(), c.sizeAfter);
    for (std::size_t i = 0; i < secret.size(); ++i) {
      // For the grown buffer, bytes 0 to 39 keep the key and 40 to 99 must be zero.
      EXPECT_EQ(secret[i], i < c.keyBytesAfter ? kKeyByte : 0) << "byte " << i;
    }
  }

  // Drops the releases left by the loop, including those from the destructors at the end of its
  // last round.
  Releases::seen.clear();
  {
    SecretBuffer secret(more, sizeof more);
    SecretBuffer taken(std::move(secret));
    EXPECT_TRUE(secret.empty());     // NOLINT: moved-from holds nothing
    EXPECT_EQ(WipedReleases(), 0u);  // the storage moved, nothing was freed
  }
  // Only taken had storage to free at the end of the block; the moved-from buffer adds no release.
  EXPECT_EQ(WipedReleases(), 1u);
  EXPECT_EQ(Releases::seen[0].size(), sizeof more);
}

TEST_F(WipeObserved, WideStringWipesTheUnitsItFrees) {
  // Each of these replaces the string's storage, even when the text gets shorter, so the old units
  // must be wiped in full.
  const std::function<void(WideString&)> kDrops[] = {
      [](WideString& s) { s = WideString(); },
      [](WideString& s) { s.Resize(2); },
      [](WideString& s) { s.AppendUnits(u"!", 1); },
      [](WideString& s) { s.TrimLeading(); },
  };
  for (const auto& drop : kDrops) {
    Releases::seen.clear();
    WideString passphrase = Wide(u" Geheim");
    drop(passphrase);
    EXPECT_EQ(WipedReleases(), 1u);
    // Sizes are in bytes: the leading space and six letters are 7 units of 2 bytes, 14 in all,
    // with no terminator counted.
    EXPECT_EQ(Releases::seen[0].size(), 14u);
  }
  Releases::seen.clear();
  { const WideString passphrase = Wide(u"Geheim"); }
  // The inner block has already destroyed the string, so this covers the destructor alone.
  EXPECT_EQ(WipedReleases(), 1u);
}

}  // namespace
