// The OLE Automation string functions: the POSIX runtime must behave as
// Windows' does, so the same cases run against both.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "com_runtime/bstr.h"
#include "support/com_test_util.h"

using namespace vmzim;
using namespace vmzim::com_runtime;
using namespace vmzim::support;

namespace {

// Reads the four bytes directly before the first unit, where a BSTR keeps its byte length. The
// argument must be a real string: a null BSTR has no prefix to read.
std::uint32_t LengthPrefix(BSTR b) {
  std::uint32_t n = 0;
  std::memcpy(&n, reinterpret_cast<const std::uint8_t*>(b) - sizeof n, sizeof n);
  return n;
}

TEST(BstrTest, NullIsTheEmptyString) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);
}

TEST(BstrTest, AllocationWithoutTextGivesTheRequestedLength) {
  const UINT kLengths[] = {0, 1, 7, 300};
  for (UINT n : kLengths) {
    SCOPED_TRACE(n);
    test::HostString s(SysAllocStringLen(nullptr, n));
    ASSERT_NE(s.get(), nullptr) << "a length of 0 still gives a string";
    EXPECT_EQ(SysStringLen(s.get()), n);
    EXPECT_EQ(SysStringByteLen(s.get()), 2 * n);
    EXPECT_EQ(LengthPrefix(s.get()), 2 * n) << "byte length in front of the units";
    // Index n lies one past the counted units; for a length of 0 it is the first unit, so even the
    // empty string carries a terminator.
    EXPECT_EQ(s.get()[n], 0) << "terminated";
  }
}

TEST(BstrTest, CopiesKeepEveryUnitUpToTheGivenLength) {
  // The array holds five units, a, 0, b, c and the literal's own zero. Passing 4 keeps the
  // embedded zero and drops only the last one.
  const char16_t text[] = u"a\0bc";
  test::HostString counted(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text), 4));
  EXPECT_EQ(counted.View(), std::u16string_view(text, 4));
  test::HostString terminated(SysAllocString(reinterpret_cast<const OLECHAR*>(text)));
  EXPECT_EQ(terminated.View(), u"a") << "a zero-terminated copy stops at the zero";
  test::HostString empty(SysAllocString(reinterpret_cast<const OLECHAR*>(u"")));
  ASSERT_NE(empty.get(), nullptr);
  EXPECT_EQ(SysStringLen(empty.get()), 0u);
}

TEST(BstrTest, ByteLengthsMayBeOdd) {
  const char bytes[] = "abcde";
  // Five bytes make two whole units, so the last byte, 'e', counts in the byte length but in no
  // unit.
  test::HostString s(com_runtime::AllocateBstrBytes(bytes, 5));
  ASSERT_NE(s.get(), nullptr);
  EXPECT_EQ(SysStringByteLen(s.get()), 5u);
  EXPECT_EQ(SysStringLen(s.get()), 2u) << "units are the byte length halved, rounded down";
  const auto* raw = reinterpret_cast<const std::uint8_t*>(s.get());
  EXPECT_EQ(std::memcmp(raw, bytes, 5), 0);
  // The terminator starts at the odd offset 5 here, so it is checked byte by byte.
  EXPECT_EQ(raw[5], 0);
  EXPECT_EQ(raw[6], 0) << "a whole zero unit follows the bytes";

  test::HostString none(com_runtime::AllocateBstrBytes(nullptr, 0));
  ASSERT_NE(none.get(), nullptr);
  EXPECT_EQ(SysStringByteLen(none.get()), 0u);
}

}  // namespace
