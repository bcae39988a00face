// A key record leaves no key bytes behind when it is moved from or
// destroyed; its storage is read back by the test.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "crypto/rsa_key_record.h"
#include "support/placed_storage.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;

namespace {

constexpr std::uint8_t kKeyByte = 0xA5;

using test::AllZero;
using test::Placed;

TEST(RsaKeyRecordTest, KeyBytesDoNotOutliveTheRecord) {
  Placed<RsaKeyRecord> placed;
  RsaKeyRecord* record = placed.Make();
  record->status = KeyStatus::Active;
  record->modulus.fill(kKeyByte);
  record->exponent.fill(kKeyByte);
  const std::ptrdiff_t modulusAt = record->modulus.data() - placed.storage;
  const std::ptrdiff_t exponentAt = record->exponent.data() - placed.storage;

  RsaKeyRecord moved(std::move(*record));
  EXPECT_TRUE(record->IsEmpty());
  EXPECT_EQ(moved.exponent[0], kKeyByte);
  EXPECT_TRUE(AllZero(placed.storage + exponentAt, kRsaBytes));

  *record = moved;
  record->~RsaKeyRecord();
  EXPECT_TRUE(AllZero(placed.storage + modulusAt, kRsaBytes));
  EXPECT_TRUE(AllZero(placed.storage + exponentAt, kRsaBytes));
}

}  // namespace
