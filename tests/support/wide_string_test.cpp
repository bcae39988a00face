// WideString and the narrow/wide conversions at null, empty and odd inputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "com_runtime/bstr.h"
#include "support/com_test_util.h"
#include "support/errors.h"
#include "support/wide_string.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;

namespace {

// Pins down how WideString treats null, empty and odd-sized content, and how the conversions
// between narrow and wide text behave at their limits. The helper copies a string's units into a
// std::u16string, so that comparisons cover the full length, zero units included. Null and empty
// both view as no units, so the tests ask IsNull separately wherever the difference matters.
// Trimming, comparing and number parsing are driven by tables, the rest by direct steps.
std::u16string Text(const WideString& s) { return std::u16string(s.View()); }

// The length alone decides: the pointers passed here lead to real text, yet a length of 0 gives
// null and not an empty string.
TEST(WideStringTest, LengthZeroBuildsNull) {
  EXPECT_TRUE(WideString::Allocate(0).IsNull());
  EXPECT_TRUE(WidenLatin1("abc", 0).IsNull());
  EXPECT_TRUE(WideString::FromUnits(u"abc", 0).IsNull());
  WideString s = Wide(u"abc");
  s.Resize(0);
  EXPECT_TRUE(s.IsNull());
  // The two ways to an empty string that is not null.
  EXPECT_FALSE(WideString::Empty().IsNull());
  // WidenAnsi differs from WidenLatin1 here: neither an empty text nor a null pointer gives a null
  // string.
  EXPECT_FALSE(WidenAnsi("").IsNull());
  EXPECT_TRUE(WidenAnsi("").IsEmpty());
  EXPECT_FALSE(WidenAnsi(nullptr).IsNull());
}

// Growing from 3 to 5 units is checked for the length and the old front. The two new units are not
// compared, so their content is not promised here.
TEST(WideStringTest, ResizeKeepsTheFrontAndAppendsSeeAllUnits) {
  WideString s = Wide(u"abcdef");
  s.Resize(3);
  EXPECT_EQ(Text(s), u"abc");
  s.Resize(5);
  ASSERT_EQ(s.Length(), 5u);
  EXPECT_EQ(s.View().substr(0, 3), u"abc");

  // The explicit length 3 keeps the text behind the zero unit, which a plain literal would lose.
  // The appends then give 3 + 2 + 2 = 7 units, and the two of length 0 add nothing.
  WideString t = Wide(std::u16string_view(u"a\0b", 3));  // a zero unit inside
  t.AppendUnits(u"cd", 2);
  t.AppendLatin1("\xE4\xFF", 2);
  t.AppendUnits(u"x", 0);
  t.AppendLatin1("x", 0);
  EXPECT_EQ(Text(t), std::u16string(u"a\0bcd\u00E4\u00FF", 7));
}

// 2^31 units of 2 bytes are 2^32 bytes, one more than a 32-bit count can hold.
TEST(WideStringTest, LengthsBeyondAHostStringFailWithOutOfMemory) {
  // More units than a host string's 32-bit byte length can count.
  const std::size_t tooLong = std::size_t{1} << 31;
  // Caught by hand rather than with EXPECT_THROW, because the error code inside the exception is
  // checked too.
  try {
    WideString::Allocate(tooLong);
    ADD_FAILURE() << "nothing thrown";
  } catch (const vmCOM::Exception& e) {
    EXPECT_EQ(e.hr, E_OUTOFMEMORY);
  }
  // The old buffer must survive until the new size is known to be possible, or the failed call
  // would lose the text.
  WideString s = Wide(u"abc");
  EXPECT_THROW(s.Resize(tooLong), vmCOM::Exception);
  EXPECT_EQ(Text(s), u"abc") << "a failed resize keeps the old value";
}

// A null, an empty and a one-byte string each contribute 1 / 2 = 0 or no units at all, so "ab"
// stays as it is.
TEST(WideStringTest, AppendOfNullOrShortStringsChangesNothing) {
  WideString s = Wide(u"ab");
  s.Append(WideString());
  s.Append(WideString::Empty());
  const char oneByte = 'x';  // a host string of one byte has no whole unit
  test::HostString odd(com_runtime::AllocateBstrBytes(&oneByte, 1));
  s.Append(WideString::Duplicate(odd.get()));
  EXPECT_EQ(Text(s), u"ab");
  // Source and target are the same object here, so the append must not read from a buffer it has
  // already released.
  s.Append(s);
  EXPECT_EQ(Text(s), u"abab");
}

// Different Bstr pointers with equal text show that the copy owns its own buffer.
TEST(WideStringTest, CopiesAreExactAndSelfAssignmentKeepsTheValue) {
  WideString s = Wide(u"secret");
  WideString copy(s);
  EXPECT_NE(copy.Bstr(), s.Bstr());
  EXPECT_EQ(Text(copy), u"secret");
  // Assigning through a reference gives a true self-assignment without the warning some compilers
  // issue for s = s.
  WideString& alias = s;
  s = alias;
  EXPECT_EQ(Text(s), u"secret");
  copy = WideString();
  EXPECT_TRUE(copy.IsNull());
}

// Five bytes count as 5 / 2 = 2 whole units, but the copy keeps the fifth byte as well. The memcmp
// over all five would notice its loss.
TEST(WideStringTest, DuplicateKeepsAnOddByteLength) {
  const char bytes[] = {'a', 0, 'b', 0, 'c'};
  test::HostString host(com_runtime::AllocateBstrBytes(bytes, 5));
  ASSERT_NE(host.get(), nullptr);
  WideString copy = WideString::Duplicate(host.get());
  EXPECT_EQ(SysStringByteLen(copy.Bstr()), 5u);
  EXPECT_EQ(copy.Length(), 2u);
  EXPECT_EQ(std::memcmp(copy.Bstr(), bytes, 5), 0);
  EXPECT_TRUE(WideString::Duplicate(nullptr).IsNull());
  // An empty host string copies as empty, not as null.
  test::HostString empty(std::u16string_view(u""));
  EXPECT_FALSE(WideString::Duplicate(empty.get()).IsNull());
}

struct TrimCase {
  const char* behaviour;
  std::u16string_view text;
  std::u16string_view trailingTrimmed;  // empty: null
};
// The third row holds four units, A, zero, space, zero. Trimming from the back removes three of
// them and stops at A.
const TrimCase kTrims[] = {
    {"trailing spaces go", u"AB  ", u"AB"},
    {"only spaces: null", u"   ", u""},
    {"zero units go like spaces", std::u16string_view(u"A\0 \0", 4), u"A"},
    {"inner spaces stay", u" A B", u" A B"},
};

TEST(WideStringTest, TrimTrailingAndLeading) {
  for (const TrimCase& c : kTrims) {
    SCOPED_TRACE(c.behaviour);
    WideString s = Wide(c.text);
    s.TrimTrailing();
    EXPECT_EQ(s.View(), c.trailingTrimmed);
    // A string trimmed down to nothing must become null, which the comparison of the views above
    // cannot tell from empty.
    EXPECT_EQ(s.IsNull(), c.trailingTrimmed.empty());
  }
  // Leading trimming leaves the space at the back alone.
  WideString lead = Wide(u"  AB ");
  lead.TrimLeading();
  EXPECT_EQ(Text(lead), u"AB ");
  WideString none;
  none.TrimTrailing();
  none.TrimLeading();
  EXPECT_TRUE(none.IsNull());
}

// The flags are needed because a view cannot express null: an empty text with the flag unset means
// an empty string that is not null.
struct CompareCase {
  const char* behaviour;
  std::u16string_view left;  // "null" rows use a null string
  bool leftNull;
  std::u16string_view right;
  bool rightNull;
  int sign;
};
// The row with "[" shows the direction of the folding: 0x5B is below "a" (0x61) but above "A"
// (0x41), so folding to upper case would turn the sign around.
const CompareCase kCompares[] = {
    {"null equals empty", u"", true, u"", false, 0},
    {"empty sorts first", u"", false, u"a", false, -1},
    {"non-empty after null", u"a", false, u"", true, 1},
    {"A-Z fold to lower case", u"ABC", false, u"abc", false, 0},
    {"no folding beyond A-Z", u"\u00C4", false, u"\u00E4", false, -1},
    {"folded to lower, not upper", u"[", false, u"A", false, -1},
    {"shorter sorts first", u"ab", false, u"abc", false, -1},
    {"stops at the first zero unit", std::u16string_view(u"ab\0x", 4), false, u"AB", false, 0},
};

// Reduces a result to -1, 0 or 1, so that the tests do not depend on its size.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(WideStringTest, CompareNoCase) {
  for (const CompareCase& c : kCompares) {
    SCOPED_TRACE(c.behaviour);
    // Empty() is asked for explicitly so that the rows for empty and for null stay different
    // inputs.
    const WideString left =
        c.leftNull ? WideString() : (c.left.empty() ? WideString::Empty() : Wide(c.left));
    const WideString right =
        c.rightNull ? WideString() : (c.right.empty() ? WideString::Empty() : Wide(c.right));
    EXPECT_EQ(Sign(left.CompareNoCase(right)), c.sign);
    // Swapping the operands must negate the sign; equal strings stay at 0.
    EXPECT_EQ(Sign(right.CompareNoCase(left)), -c.sign);
  }
}

struct LeadingNumberCase {
  std::u16string_view text;
  std::int32_t value;
  std::u16string_view rest;  // after consuming
};
// The overflow rows are exact: 2147483648 is 2^31 and becomes INT32_MIN, 4294967297 is 2^32 + 1
// and becomes 1.
const LeadingNumberCase kNumbers[] = {
    {u"12ab", 12, u"ab"},
    {u"-1", 0, u"-1"},                  // a sign is not a digit
    {u" 5", 0, u" 5"},                  // no space skipping
    {u"007", 7, u""},                   // all digits consumed: null
    {u"", 0, u""},                      // null
    {u"2147483648x", INT32_MIN, u"x"},  // wraps to negative
    {u"4294967297", 1, u""},            // wraps modulo 2^32
    {u"\uFF11", 0, u"\uFF11"},          // only ASCII digits
};

TEST(WideStringTest, ParseLeadingNumber) {
  for (const LeadingNumberCase& c : kNumbers) {
    // The label keeps just the low byte of a unit, which is enough to name the row; U+FF11 appears
    // as byte 0x11.
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    WideString peek = Wide(c.text);
    EXPECT_EQ(peek.ParseLeadingNumber(false), c.value);
    EXPECT_EQ(peek.View(), c.text);
    // A fresh string, since consuming removes the digits from the object itself while the call
    // with false must leave it unchanged.
    WideString consume = Wide(c.text);
    EXPECT_EQ(consume.ParseLeadingNumber(true), c.value);
    EXPECT_EQ(consume.View(), c.rest);
    EXPECT_EQ(consume.IsNull(), c.rest.empty());
  }
}

// Narrowing drops the high byte without an error: U+0141 becomes 0x41, the letter A. Characters
// above U+00FF therefore do not survive the way back.
TEST(WideStringTest, NarrowLowBytesAndWidenLatin1) {
  EXPECT_EQ(NarrowLowBytes(Wide(u"\u0141")), "\x41");
  EXPECT_EQ(NarrowLowBytes(Wide(u"\u00E4")), "\xE4");
  EXPECT_EQ(Text(WidenLatin1("\xE4", 1)), u"\u00E4");
  EXPECT_EQ(NarrowLowBytes(WideString()), "");
  EXPECT_TRUE(NarrowLowBytesSecret(WideString()).empty());

  // Inverse to each other over U+0001..U+00FF.
  std::string all;
  for (int b = 1; b <= 0xFF; ++b) all.push_back(static_cast<char>(b));
  const WideString wide = WidenLatin1(all);
  ASSERT_EQ(wide.Length(), all.size());
  // The bytes start at 1, so index 0 holds U+0001 and index i holds i + 1.
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(wide[i], i + 1);
  EXPECT_EQ(NarrowLowBytes(wide), all);
  const SecretBuffer secret = NarrowLowBytesSecret(wide);
  ASSERT_EQ(secret.size(), all.size());
  EXPECT_EQ(std::memcmp(secret.data(), all.data(), all.size()), 0);
}

// The buffer has five bytes but the limit passed is 4, so the last '#' reveals a write past the
// limit. Callers get a terminator just when the text is shorter than the limit.
TEST(WideStringTest, NarrowLowBytesIntoAFixedBuffer) {
  char buffer[5];
  std::memset(buffer, '#', sizeof buffer);
  NarrowLowBytes(Wide(u"abc"), buffer, 4);  // shorter: terminated
  EXPECT_EQ(std::string(buffer, 5), std::string("abc\0#", 5));

  std::memset(buffer, '#', sizeof buffer);
  NarrowLowBytes(Wide(u"abcd"), buffer, 4);  // exactly the limit: no terminator
  EXPECT_EQ(std::string(buffer, 5), "abcd#");

  std::memset(buffer, '#', sizeof buffer);
  NarrowLowBytes(Wide(u"abcdefgh"), buffer, 4);  // longer: cut, no terminator
  EXPECT_EQ(std::string(buffer, 5), "abcd#");

  // A null string writes the terminator and nothing more; the second '#' shows that the rest is
  // not filled with zeros.
  std::memset(buffer, '#', sizeof buffer);
  NarrowLowBytes(WideString(), buffer, 4);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], '#');
}

}  // namespace
