/*
 * Checks the conversion between bytes and hex text in both directions, and the key record whose
 * hex accessors are built around 96-byte fields. Writing hex gives two upper-case digits a byte.
 * Reading is lenient: text of any length or content is fitted into a fixed width, right-aligned
 * with zeros in front when short and cut at the end when long. Malformed text therefore yields
 * some value and no error.
 */
#include "crypto/hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "crypto/rsa_key_record.h"
#include "crypto/test_bytes.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;

namespace {

TEST(BytesToHex, WritesEveryByteUpperCaseHighNibbleFirst) {
  std::uint8_t bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  const WideString text = BytesToHex(bytes, sizeof bytes);
  EXPECT_EQ(text.View(), u"000102030405060708090A0B0C0D0E0F");

  const std::uint8_t ab = 0xAB;
  EXPECT_EQ(BytesToHex(&ab, 1).View(), u"AB");
  // Zero bytes give a null string, not merely an empty one.
  EXPECT_TRUE(BytesToHex(bytes, 0).IsNull());
}

struct HexToBytesCase {
  const char* what;
  std::u16string_view text;
  std::size_t width;
  const char* expected;
};

// The text is read as pairs from the left. "ABC" loses its unpaired C and leaves AB, right-aligned
// as 00AB; "000A" at width 1 drops its zero pair and keeps 0A. A character that is no hex digit
// counts as 0, so "1g" reads as 10.
const HexToBytesCase kHexToBytes[] = {
    {"lower case", u"abcd", 2, "ABCD"},
    {"upper case", u"ABCD", 2, "ABCD"},
    {"unpaired last character ignored", u"ABC", 2, "00AB"},
    {"leading zero pair dropped", u"00ABCD", 2, "ABCD"},
    {"short text right-aligned", u"00ABCD", 4, "0000ABCD"},
    {"pairs dropped pair by pair", u"000A", 2, "000A"},
    {"000A keeps 0A", u"000A", 1, "0A"},
    {"long text keeps its first pairs", u"A1B2C3", 2, "A1B2"},
    {"a single zero", u"0", 3, "000000"},
    {"a zero pair", u"00", 3, "000000"},
    {"empty text", u"", 3, "000000"},
    {"no digits read as 0", u"zz", 1, "00"},
    {"1g", u"1g", 1, "10"},
    {"g1", u"g1", 1, "01"},
    {"only the low 8 bits of a unit count", u"\u0141\u4142", 1, "AB"},
    {"U+0130 is not dropped as a zero but decodes as 0", u"\u0130\u01301F", 1, "00"},
    {"width zero writes nothing", u"ABCD", 0, ""},
};

TEST(HexToBytes, FitsTextIntoWidth) {
  for (const HexToBytesCase& c : kHexToBytes) {
    std::uint8_t out[8];
    // The filler makes stray writes visible: bytes past the width must still be 0xEE afterwards,
    // and at width zero that means all eight.
    std::fill(std::begin(out), std::end(out), 0xEE);
    HexToBytes(c.text, out, c.width);
    EXPECT_EQ(test::Hex(out, c.width), c.expected) << c.what;
    for (std::size_t i = c.width; i < sizeof out; ++i) {
      EXPECT_EQ(out[i], 0xEE) << c.what << ": wrote beyond the width";
    }
  }
}

// The text holds 97 pairs for 96 bytes. The leading zero pair has to be dropped before the text is
// cut to the width, or the last byte would be lost.
TEST(HexToBytes, OverlongTextWithLeadingZerosFillsAll96Bytes) {
  std::u16string text = u"00";
  std::string expected;
  for (int i = 0; i < 96; ++i) {
    // The multipliers vary both digits from byte to byte, so a shifted or swapped digit shows. The
    // first byte is 0x13, which cannot be taken for another zero pair.
    const char16_t hi = u"0123456789ABCDEF"[(i * 7 + 1) % 16];
    const char16_t lo = u"0123456789ABCDEF"[(i * 5 + 3) % 16];
    text += hi;
    text += lo;
    expected += static_cast<char>(hi);
    expected += static_cast<char>(lo);
  }
  ASSERT_EQ(text.size(), 194u);
  RsaBlock out{};
  HexToBytes(text, out.data(), out.size());
  EXPECT_EQ(test::Hex(out), expected);
}

TEST(RsaKeyRecord, HexAccessorsRoundTripAndClear) {
  RsaKeyRecord record;
  EXPECT_TRUE(record.IsEmpty());
  EXPECT_EQ(test::Hex(record.modulus), std::string(192, '0'));
  record.SetModulusHex(u"0102ff");
  record.SetExponentHex(u"");
  const WideString modulus = record.GetModulusHex();
  ASSERT_EQ(modulus.Length(), 192u);
  // Three bytes are six digits, so they occupy positions 186 to 191 of 192; lower-case input comes
  // back in upper case.
  EXPECT_EQ(modulus.View().substr(186), u"0102FF");
  EXPECT_EQ(modulus.View().substr(0, 186), std::u16string(186, u'0'));
  EXPECT_EQ(record.GetExponentHex().View(), std::u16string(192, u'0'));

  record.status = KeyStatus::Active;
  record.keyNumber = 3;
  // Gives the exponent a non-zero value, as the modulus, status and number already have, so that
  // Clear has something to reset in each of them.
  record.SetExponentHex(u"77");
  record.Clear();
  EXPECT_TRUE(record.IsEmpty());
  EXPECT_EQ(record.keyNumber, 0);
  EXPECT_EQ(test::Hex(record.modulus), std::string(192, '0'));
  EXPECT_EQ(test::Hex(record.exponent), std::string(192, '0'));
}

}  // namespace
