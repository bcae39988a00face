/*
 * Checks the conversion between a key's parts and its one-line name: country code, bank code, user
 * ID, type letter, number and version, joined by colons. One table drives formatting and another
 * drives parsing, and a last test sends awkward texts through both. Formatting puts a question
 * mark before characters that would confuse the parser. Parsing accepts damaged text too, giving
 * zeros and null strings for what it cannot read.
 */
#include <gtest/gtest.h>

#include <string>

#include "keyfile/key_name.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;
using namespace vmzim::keyfile;

namespace {

struct FormatCase {
  const char* what;
  std::int32_t countryCode;
  std::u16string_view bankCode, userId;
  char keyType;
  std::int32_t number, version;
  std::u16string_view text;
};

const FormatCase kFormats[] = {
    {"the example", 280, u"1234", u"A:B", 'S', 1, 2, u"280:1234:A?:B:S:1:2"},
    {"all five escaped", 280, u"'+:?@", u"x", 'V', 0, 0, u"280:?'?+?:???@:x:V:0:0"},
    {"empty parts", 0, u"", u"", 'V', 7, 8, u"0:::V:7:8"},
    {"signed numbers", -5, u"b", u"u", 'S', -1, 2147483647, u"-5:b:u:S:-1:2147483647"},
    {"no type letter", 280, u"b", u"u", 0, 1, 2, u"280:b:u::1:2"},
    {"a text ends at a zero unit", 280, std::u16string_view(u"ab\0cd", 5), u"u", 'S', 1, 1,
     u"280:ab:u:S:1:1"},
    {"escapes by the byte the file keeps", 280, u"\u013A", u"u", 'S', 1, 1, u"280:?\u013A:u:S:1:1"},
};

TEST(FormatKeyName, JoinsSixPartsAndEscapes) {
  for (const FormatCase& c : kFormats) {
    KeyName name;
    name.countryCode = c.countryCode;
    name.bankCode = Wide(c.bankCode);
    name.userId = Wide(c.userId);
    name.keyType = c.keyType;
    name.keyNumber = c.number;
    name.keyVersion = c.version;
    EXPECT_EQ(FormatKeyName(name).View(), c.text) << c.what;
  }
}

struct ParseCase {
  const char* what;
  std::u16string_view text;
  std::int32_t countryCode;
  std::u16string_view bankCode, userId;
  char keyType;
  std::int32_t number, version;
};

// Negative numbers do not survive a round trip: formatting writes -5, but parsing reads leading
// digits and gives 0. The low byte of U+0153 is 0x53, the letter S. The explicit length 16 keeps
// the text behind the zero unit in the input, to show that it is ignored.
const ParseCase kParses[] = {
    {"the example", u"280:1234:A?:B:S:1:2", 280, u"1234", u"A:B", 'S', 1, 2},
    {"an escaped escape", u"280:1234:BANK?:X:V:1:1", 280, u"1234", u"BANK:X", 'V', 1, 1},
    {"all five", u"1:?'?+?:???@:u:V:0:0", 1, u"'+:?@", u"u", 'V', 0, 0},
    {"empty text", u"", 0, u"", u"", 0, 0, 0},
    {"missing parts", u"280:12", 280, u"12", u"", 0, 0, 0},
    {"leading digits only", u"28x:b:u:Vx:4a:-5", 28, u"b", u"u", 'V', 4, 0},
    {"text after the sixth part", u"1:b:u:S:2:3:4:5", 1, u"b", u"u", 'S', 2, 3},
    {"an escape at the very end", u"1:ab?", 1, u"ab", u"", 0, 0, 0},
    {"a zero unit ends the text", std::u16string_view(u"1:ab\0cd:ef:S:1:1", 16), 1, u"ab", u"", 0,
     0, 0},
    {"the type is the first unit's low byte", u"1:b:u:\u0153:1:1", 1, u"b", u"u", 'S', 1, 1},
    {"garbage", u"::::::::", 0, u"", u"", 0, 0, 0},
};

TEST(ParseKeyName, ReadsSixTokensAndNeverFails) {
  for (const ParseCase& c : kParses) {
    const KeyName name = ParseKeyName(Wide(c.text));
    EXPECT_EQ(name.countryCode, c.countryCode) << c.what;
    EXPECT_EQ(name.bankCode.View(), c.bankCode) << c.what;
    EXPECT_EQ(name.bankCode.IsNull(), c.bankCode.empty()) << c.what << ": empty token is null";
    EXPECT_EQ(name.userId.View(), c.userId) << c.what;
    EXPECT_EQ(name.keyType, c.keyType) << c.what;
    EXPECT_EQ(name.keyNumber, c.number) << c.what;
    EXPECT_EQ(name.keyVersion, c.version) << c.what;
  }
}

TEST(KeyName, SurvivesFormatAndParse) {
  KeyName name;
  name.countryCode = 280;
  name.bankCode = Wide(u"a?:b'c+d@e");
  name.userId = Wide(u"???:::");
  name.keyType = 'V';
  name.keyNumber = 3;
  name.keyVersion = 999;
  const KeyName back = ParseKeyName(FormatKeyName(name));
  EXPECT_EQ(back.countryCode, 280);
  EXPECT_EQ(back.bankCode.View(), name.bankCode.View());
  EXPECT_EQ(back.userId.View(), name.userId.View());
  EXPECT_EQ(back.keyType, 'V');
  EXPECT_EQ(back.keyNumber, 3);
  EXPECT_EQ(back.keyVersion, 999);
}

}  // namespace
