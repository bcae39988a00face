// The profile text, read and changed as the Windows profile functions
// read and write a file: the expected texts of the write sequences below
// are what Wine's WritePrivateProfileStringA produced for the same writes,
// and the reads are what its GetPrivateProfileStringA gave.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keyfile/profile_text.h"

using namespace vmzim;
using namespace vmzim::support;
using namespace vmzim::keyfile;

namespace {

using namespace std::string_view_literals;

ProfileText TextOf(std::string_view text) {
  return ProfileText(SecretBuffer(text.data(), text.size()), text.size());
}

struct ProfileWrite {
  std::string section;
  std::string key;
  std::string value;
};

// The writes are applied in order to one text, and only the final text is compared.
struct WriteSequenceCase {
  const char* what;
  std::optional<std::string_view> before;  // no file when empty
  std::vector<ProfileWrite> writes;
  std::string_view after;
};

// In the first row Status is written as 2, then 16, then same under the name status: the line
// keeps its place and its first spelling. The key NEW, asked for in section rdh, joins [RDH] ahead
// of [Other], although [Other] already exists by then.
const WriteSequenceCase kWriteSequences[] = {
    {"a new file, then in-place changes, a new section and keys matched without regard to case",
     std::nullopt,
     {{"RDH", "Status", "2"},
      {"RDH", "CountryCode", "280"},
      {"RDH", "Empty", ""},
      {"RDH", "Status", "16"},
      {"Other", "X", "1"},
      {"rdh", "NEW", "z"},
      {"RDH", "status", "same"}},
     "[RDH]\r\nStatus=same\r\nCountryCode=280\r\nEmpty=\r\nNEW=z\r\n[Other]\r\nX=1\r\n"},
    {"a header without a line end", "[RDH]"sv, {{"RDH", "B", "2"}}, "[RDH]\r\nB=2\r\n"},
    {"a last line without a line end",
     "[RDH]\r\nA=1"sv,
     {{"RDH", "B", "2"}},
     "[RDH]\r\nA=1\r\nB=2\r\n"},
    {"leading white space of a value is dropped, trailing kept",
     "[RDH]\r\nq=x\r\n"sv,
     {{"RDH", "q", "  lead and trail  "}},
     "[RDH]\r\nq=lead and trail  \r\n"},
    {"a key goes to the end of its own section",
     "[A]\r\nx=1\r\n[RDH]\r\ny=2\r\n[C]\r\nz=3\r\n"sv,
     {{"RDH", "new", "4"}, {"RDH", "y", "5"}, {"C", "x", "6"}},
     "[A]\r\nx=1\r\n[RDH]\r\ny=5\r\nnew=4\r\n[C]\r\nz=3\r\nx=6\r\n"},
    {"a comment stays, the new key follows it",
     "[RDH]\r\nA=1\r\n; note\r\n"sv,
     {{"RDH", "B", "2"}},
     "[RDH]\r\nA=1\r\n; note\r\nB=2\r\n"},
    {"keys before the first section belong to none",
     "x=1\r\n[RDH]\r\n"sv,
     {{"RDH", "x", "2"}},
     "x=1\r\n[RDH]\r\nx=2\r\n"},
    {"the same value leaves the file as it was",
     "[RDH]\nA=1\n\n; comment\nB = two  \n"sv,
     {{"RDH", "A", "1"}, {"RDH", "b", "two"}},
     "[RDH]\nA=1\n\n; comment\nB = two  \n"},
    {"bytes above 0x7F pass unchanged",
     std::nullopt,
     {{"RDH", "U", "\xE4\xF6\xFC"}},
     "[RDH]\r\nU=\xE4\xF6\xFC\r\n"},
};

TEST(ProfileText, WritesProduceTheSystemsFileTexts) {
  for (const WriteSequenceCase& c : kWriteSequences) {
    ProfileText text = TextOf(c.before.value_or(""));
    for (const ProfileWrite& w : c.writes) text.Set(w.section, w.key, w.value);
    EXPECT_EQ(text.Text(), c.after) << c.what;
  }
}

struct KeptLinesCase {
  const char* what;
  std::string_view before;
  const char* key;
  const char* value;
  std::string_view after;
};

// A new key goes after the last line of its section that is not blank, and takes the line end of
// the file's first line: in the mixed file B=2 ends with a bare line feed although the line above
// it does not. A changed line keeps its own line end and the file's spelling of the name, but
// loses the spaces around name and value, so "B = two  " becomes "B=2".
const KeptLinesCase kKeptLines[] = {
    {"line feeds stay, blank lines and comments too",
     "[RDH]\nA=1\n\n; comment\nB = two  \n[X]\nC=3\n", "B", "2",
     "[RDH]\nA=1\n\n; comment\nB=2\n[X]\nC=3\n"},
    {"a new key after the last line of the section, before blank lines",
     "[RDH]\r\nA=1\r\n\r\n[X]\r\nC=3\r\n", "B", "2", "[RDH]\r\nA=1\r\nB=2\r\n\r\n[X]\r\nC=3\r\n"},
    {"new lines end like the first line", "[RDH]\nA=1\r\n", "B", "2", "[RDH]\nA=1\r\nB=2\n"},
    {"a replaced line keeps its line end", "[RDH]\r\nA=1\nB=2\r\n", "a", "3",
     "[RDH]\r\nA=3\nB=2\r\n"},
    {"a name alone gets its value", "[RDH]\r\n  noeq  \r\n", "NOEQ", "v", "[RDH]\r\nnoeq=v\r\n"},
};

TEST(ProfileText, WritesLeaveOtherLinesAsTheyWere) {
  for (const KeptLinesCase& c : kKeptLines) {
    ProfileText text = TextOf(c.before);
    EXPECT_TRUE(text.Set("RDH", c.key, c.value)) << c.what;
    EXPECT_EQ(text.Text(), c.after) << c.what;
  }
  // The comparison uses the value as a read would give it, without its surrounding spaces. The
  // line therefore stays exactly as it was, where a real change would have rewritten it as A=1.
  ProfileText same = TextOf("[RDH]\r\nA = 1 \r\n");
  EXPECT_FALSE(same.Set("rdh", "a", "1")) << "an unchanged value is no change";
  EXPECT_EQ(same.Text(), "[RDH]\r\nA = 1 \r\n");
}

// The sections after the first [RDH] vary its name by spaces and by case. Their keys must not show
// up when RDH is read.
constexpr std::string_view kReadFile =
    "[RDH]\r\n"
    "  Key1  =  spaced value  \r\n"
    "q1=\"quoted\"\r\n"
    "q2='single'\r\n"
    "q3=\"mixed'\r\n"
    "q4=\"\r\n"
    "q5=\"\"\r\n"
    "long=0123456789\r\n"
    "noeq\r\n"
    "dup=first\r\n"
    "dup=second\r\n"
    "\tT\t=\tx\t\r\n"
    "U=\xE4\xF6\xFC\r\n"
    "[ RDH ]\r\n"
    "in=spaces\r\n"
    "[rdh]\r\n"
    "second=sec\r\n"
    "[Other]\r\n"
    "only=other\r\n";

// An empty value stands both for a key that is missing and for one that is present but empty,
// since the test replaces a missing result by the empty text.
struct ReadCase {
  const char* what;
  const char* section;
  const char* key;
  std::string_view value;
};

// Spaces are trimmed first, then one pair of quotes is removed if both ends match. For q5 that
// leaves nothing, while the single quote of q4 has no partner and is part of the value.
const ReadCase kReads[] = {
    {"spaces around name and value", "RDH", "key1", "spaced value"},
    {"section and key without regard to case", "rdh", "KEY1", "spaced value"},
    {"spaces around the asked names", " RDH ", " key1 ", "spaced value"},
    {"tabs count as spaces", "RDH", "T", "x"},
    {"double quotes", "RDH", "q1", "quoted"},
    {"single quotes", "RDH", "q2", "single"},
    {"quotes that do not match stay", "RDH", "q3", "\"mixed'"},
    {"a lone quote stays", "RDH", "q4", "\""},
    {"two quotes give the empty text", "RDH", "q5", ""},
    {"a missing key", "RDH", "missing", ""},
    {"a name without a value", "RDH", "noeq", ""},
    {"the first of two keys", "RDH", "dup", "first"},
    {"bytes above 0x7F", "RDH", "U", "\xE4\xF6\xFC"},
    {"only the first section of a name counts", "RDH", "in", ""},
    {"...also when it differs in case", "RDH", "second", ""},
    {"another section", "Other", "only", "other"},
    {"a missing section", "None", "only", ""},
};

TEST(ProfileText, ReadsValuesAsTheSystemDoes) {
  const ProfileText text = TextOf(kReadFile);
  for (const ReadCase& c : kReads) {
    EXPECT_EQ(text.Value(c.section, c.key).value_or(""), c.value) << c.what;
  }
  // The table cannot tell missing from empty, so these two lines check that a missing key, and any
  // key of an empty text, give no value at all.
  EXPECT_FALSE(text.Value("RDH", "missing").has_value());
  EXPECT_FALSE(TextOf("").Value("RDH", "A").has_value());
}

// Set and Value must agree on which line they mean. With two dup lines both use the first; a Set
// that changed the second would still read back as first. The value A=B shows that a line is split
// at its first equals sign, and the empty result for in shows that the writes did not merge the
// later sections into [RDH].
TEST(ProfileText, ReadsBackWhatItWrote) {
  ProfileText text = TextOf(kReadFile);
  text.Set("RDH", "dup", "new");
  text.Set("RDH", "Key1", "changed");
  text.Set("RDH", "added", "A=B");
  const struct {
    const char* key;
    std::string_view value;
  } kExpected[] = {{"dup", "new"},   {"key1", "changed"},    {"added", "A=B"},
                   {"q1", "quoted"}, {"long", "0123456789"}, {"in", ""}};
  for (const auto& e : kExpected)
    EXPECT_EQ(text.Value("RDH", e.key).value_or(""), e.value) << e.key;
  EXPECT_EQ(text.Value("Other", "only").value_or(""), "other");
}

}  // namespace
