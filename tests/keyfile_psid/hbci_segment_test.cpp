/*
 * Runs the HBCI segment scanner and parser over short literal byte strings. ScanHbciSegment only
 * finds where a segment ends; HbciSegment parses the bytes of one segment in its constructor and
 * then serves elements by data element and group, both counted from 1. Table rows carry a label
 * that a failing check prints.
 */
#include "keyfile/hbci_segment.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/failure.h"

using namespace vmzim;
using namespace vmzim::support;
using namespace vmzim::keyfile;

namespace {

// The pointer borrows the string's buffer, so the string must outlive its use unchanged.
const std::uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

struct ScanCase {
  const char* behaviour;
  std::string bytes;
  // Bytes up to and including the segment end, or the whole length if there is none; 0 stands for
  // a bad length field and also for empty input.
  std::size_t result;
};

// In "@3@a'b'" the count 3 covers a'b, so the seventh byte is the end. The largest length passes
// with no data behind it: the scan does not need the announced bytes to exist.
const ScanCase kScanCases[] = {
    {"end at the last byte", "A+B'", 4},
    {"no end: the whole length", "A+B", 3},
    {"first end counts", "A'B'", 2},
    {"escaped end is ordinary", "A?'B'", 5},
    {"escape as the last byte", "A?", 2},
    {"end inside binary data is data", "@3@a'b'", 7},
    {"length 0 returns to normal", "@0@'", 4},
    {"empty length returns to normal", "@@'", 3},
    {"letter in a length", "@1x@'", 0},
    {"largest length", "@4294967295@", 12},
    {"length above 32 bits", "@4294967296@", 0},
    {"nothing", "", 0},
};

TEST(HbciSegmentScan, FollowsTheSegmentSyntax) {
  for (const ScanCase& c : kScanCases) {
    EXPECT_EQ(ScanHbciSegment(Bytes(c.bytes), c.bytes.size()), c.result) << c.behaviour;
  }
}

struct ElementCase {
  const char* behaviour;
  std::string segment;
  std::size_t d, g;
  std::u16string text;  // empty: reads as null
};

const ElementCase kElementCases[] = {
    {"header", "HEAD:1:2+280:1234:user+U'", 1, 1, u"HEAD"},
    {"group of the header", "HEAD:1:2+280:1234:user+U'", 1, 3, u"2"},
    {"group element", "HEAD:1:2+280:1234:user+U'", 2, 2, u"1234"},
    {"last data element", "HEAD:1:2+280:1234:user+U'", 3, 1, u"U"},
    {"missing group", "HEAD:1:2+280:1234:user+U'", 3, 2, u""},
    {"missing data element", "HEAD:1:2+280:1234:user+U'", 4, 1, u""},
    {"position 0", "HEAD:1:2+280:1234:user+U'", 0, 1, u""},
    {"escaped separators",
     "A?+B:C?:D+E?'F?@G?"
     "?'",
     1, 1, u"A+B"},
    {"escaped group separator",
     "A?+B:C?:D+E?'F?@G?"
     "?'",
     1, 2, u"C:D"},
    {"escaped end, mark and escape",
     "A?+B:C?:D+E?'F?@G?"
     "?'",
     2, 1, u"E'F@G?"},
    {"binary data holds separators", "X+@5@a+b:'+Y'", 2, 1, u"a+b:'"},
    {"element after binary data", "X+@5@a+b:'+Y'", 3, 1, u"Y"},
    {"binary data inside text", "X+ab@2@cd+Y'", 2, 1, u"abcd"},
    {"empty binary data", "X+@0@+Y", 2, 1, u""},
    {"empty groups", "::+", 1, 3, u""},
    {"no segment end", "A+B", 2, 1, u"B"},
    {"high bytes widen", "A+\xE4\xFF'", 2, 1, u"\u00E4\u00FF"},
};

TEST(HbciSegment, ReadsElements) {
  for (const ElementCase& c : kElementCases) {
    const HbciSegment segment(Bytes(c.segment), c.segment.size());
    const WideString text = segment.Text(c.d, c.g);
    EXPECT_EQ(text.View(), c.text) << c.behaviour;
    // View() of a null text equals an empty one, so null needs its own check.
    if (c.text.empty()) {
      EXPECT_TRUE(text.IsNull()) << c.behaviour;
    }
  }
}

TEST(HbciSegment, ReadsIntegers) {
  const std::string bytes = "K+42:007:0::2147483647'";
  const HbciSegment segment(Bytes(bytes), bytes.size());
  EXPECT_EQ(segment.Integer(2, 1), 42);
  EXPECT_EQ(segment.Integer(2, 2), 7);
  EXPECT_EQ(segment.Integer(2, 3), 0);
  EXPECT_EQ(segment.Integer(2, 4), 0);  // empty
  EXPECT_EQ(segment.Integer(2, 5), 2147483647);
  EXPECT_EQ(segment.Integer(3, 1), 0);  // missing
  for (const char* bad : {"K+4a'", "K+2147483648'", "K+-1'", "K+ 1'", "K+99999999999999999999'"}) {
    const std::string b = bad;
    // The segment is built outside the lambda: these bytes parse, and the failure must come from
    // Integer.
    const HbciSegment s(Bytes(b), b.size());
    EXPECT_EQ(fixture::CatchFailure([&] { s.Integer(2, 1); }), fixture::Damaged()) << bad;
  }
}

TEST(HbciSegment, RefusesWhatItCannotParse) {
  // The constructor is stricter than the scan, which returns 2 for both "A?" and "A'B".
  const char* const kBad[] = {
      "A?",     // escape without a byte
      "@5@ab",  // binary data cut off
      "@1x@a",  // letter in a binary length
      "@",      // length cut off
      "@12",    // length without its closing mark
      "A'B",    // bytes after the segment end
      "@99999999999999999999@x",
  };
  for (const char* bad : kBad) {
    const std::string b = bad;
    EXPECT_EQ(fixture::CatchFailure([&] { HbciSegment s(Bytes(b), b.size()); }), fixture::Damaged())
        << bad;
  }
}

}  // namespace
