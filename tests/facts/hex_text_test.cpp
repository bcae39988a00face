#include "facts/hex_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/ripemd160_vectors.h"
#include "facts/ripemd160.h"

namespace {

using vmzim::facts::HexBytes;
using vmzim::facts::HexText;
using vmzim::facts::ReadHex;
using vmzim::facts::WriteHex;

TEST(HexText, EveryByteRoundTripsAndLowerCaseReadsTheSame) {
  std::vector<std::uint8_t> all(256);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
  const std::string text = HexText(all);
  ASSERT_EQ(text.size(), 512u);
  EXPECT_EQ(text.substr(0, 8), "00010203");
  EXPECT_EQ(text.substr(504), "FCFDFEFF");
  EXPECT_EQ(HexBytes(text), all);
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
  EXPECT_EQ(HexBytes(lower), all);
  EXPECT_EQ(HexText({}), "");
}

struct ReadCase {
  const char* what;
  std::u16string_view text;
  std::size_t room;
  const char* expected;  // the bytes written, as hex
};

const ReadCase kReads[] = {
    {"pairs", u"a1B2", 4, "A1B2"},
    {"a last unpaired unit is never read", u"A1B", 4, "A1"},
    {"no more than out holds", u"A1B2C3", 2, "A1B2"},
    {"no room", u"A1", 0, ""},
    {"empty text", u"", 3, ""},
    {"no digit reads as 0", u"zG1-", 2, "0010"},
    {"a unit counts by its low eight bits", u"\u0141\u4142", 1, "AB"},
};

TEST(ReadHex, ReadsThePairsThatFitAndNothingElse) {
  for (const ReadCase& c : kReads) {
    std::array<std::uint8_t, 6> out;
    out.fill(0xEE);
    const std::size_t n = ReadHex(c.text, std::span<std::uint8_t>(out.data(), c.room));
    EXPECT_EQ(HexText(std::span<const std::uint8_t>(out.data(), n)), c.expected) << c.what;
    for (std::size_t i = n; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << c.what;
  }
  // A narrow unit that is negative as a char counts by its low bits too.
  const std::string narrow = "\xC1" "A";
  EXPECT_EQ(HexBytes(narrow), std::vector<std::uint8_t>{0x0A});
}

TEST(WriteHex, WritesTheBytesThatFitTwoUnitsEach) {
  const std::uint8_t bytes[] = {0x0F, 0xA5, 0x70};
  std::u16string out(7, u'#');  // room for three bytes and one unit spare
  EXPECT_EQ(WriteHex(std::span<const std::uint8_t>(bytes), std::span<char16_t>(out)), 6u);
  EXPECT_EQ(out, u"0FA570#");
  std::string small(5, '#');  // room for two bytes: an odd unit is never half a byte
  EXPECT_EQ(WriteHex(std::span<const std::uint8_t>(bytes), std::span<char>(small)), 4u);
  EXPECT_EQ(small, "0FA5#");
}

// The digest on its own, as a host takes it: the library started by the
// digest itself, the state in ordinary memory (the component's form, in
// secure memory after its set-up, is checked in the crypto tests).
TEST(Ripemd160, PublishedVectorsInOrdinaryMemory) {
  for (const test::DigestVector& c : test::kRipemd160Vectors) {
    const vmzim::facts::Ripemd160Digest digest = vmzim::facts::Ripemd160(
        c.message.data(), c.message.size(), vmzim::facts::DigestMemory::kOrdinary);
    EXPECT_EQ(HexText(digest), c.digest) << "message of " << c.message.size() << " bytes";
  }
}

}  // namespace
