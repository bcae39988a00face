// The profile-file contract, on both platforms: the expected file texts
// below are what Wine's WritePrivateProfileStringA produced for the same
// write sequences, so the Windows build checks them against the system's
// functions and the POSIX build checks its own implementation against them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/temp_folder.h"
#include "platform/file.h"
#include "platform/profile_file.h"
#include "support/hresult.h"

namespace {

using namespace std::string_view_literals;

// The fields stand in the argument order of WriteProfileValue after the path. The tables fill them
// by position, and as all three are strings, a changed order would still compile and swap names
// with values.
struct ProfileWrite {
  std::string section;
  std::string key;
  std::string value;
};

// One file's history: its text at the start, the writes applied to it in order, and the text after
// the last of them. Texts in between are not compared, so a step matters only through what it
// leaves in the end.
struct WriteSequenceCase {
  const char* what;
  // An optional that holds an empty view is a different start from std::nullopt: the test would
  // then call WriteFileText with an empty text.
  std::optional<std::string_view> before;  // no file when empty
  std::vector<ProfileWrite> writes;
  std::string_view after;
};

// In the first case Status goes from 2 to 16 to same on its first line, and the file keeps the
// spelling Status although the last write says status. NEW, written under rdh after [Other]
// exists, still lands at the end of [RDH]. The case with bare \n line ends shows that an equal
// value rewrites nothing: "B = two  " already counts as two, so its spaces and the line ends
// survive.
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

// Each case gets a folder of its own, so a profile.ini left by one case can't turn the next one's
// missing file into an existing one.
TEST(WriteProfileValue, ProducesTheSystemsFileTexts) {
  for (const WriteSequenceCase& c : kWriteSequences) {
    fixture::TempFolder folder;
    const std::string path = folder.File("profile.ini");
    if (c.before.has_value()) fixture::WriteFileText(path, *c.before);
    for (const ProfileWrite& w : c.writes) {
      // EXPECT lets the remaining writes and cases run after a failure; 0 is the code for success.
      EXPECT_EQ(platform::WriteProfileValue(path, w.section, w.key, w.value), 0u) << c.what;
    }
    // The expected texts spell out \r\n or \n, so line ends and trailing blanks are part of the
    // comparison.
    EXPECT_EQ(fixture::ReadFileText(path), c.after) << c.what;
  }
}

// Three headers here name RDH once blanks and case are ignored, but only keys between the first
// one and "[ RDH ]" may be found under that name. The value of long has ten characters, which the
// size cases below rely on.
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

// The size is the whole buffer's, terminator included, while value is the text expected without
// it.
struct ReadCase {
  const char* what;
  const char* section;
  const char* key;
  std::size_t size;
  std::string_view value;
};

// For the ten characters of long, size 5 leaves room for four, 0123, and size 11 is the smallest
// that takes them all. A missing key, a missing section, a name without "=" and an empty value all
// give the empty text and count 0, so a caller can't tell them apart.
const ReadCase kReads[] = {
    {"spaces around name and value", "RDH", "key1", 64, "spaced value"},
    {"section and key without regard to case", "rdh", "KEY1", 64, "spaced value"},
    {"spaces around the asked names", " RDH ", " key1 ", 64, "spaced value"},
    {"tabs count as spaces", "RDH", "T", 64, "x"},
    {"double quotes", "RDH", "q1", 64, "quoted"},
    {"single quotes", "RDH", "q2", 64, "single"},
    {"quotes that do not match stay", "RDH", "q3", 64, "\"mixed'"},
    {"a lone quote stays", "RDH", "q4", 64, "\""},
    {"two quotes give the empty text", "RDH", "q5", 64, ""},
    {"cut to size - 1", "RDH", "long", 5, "0123"},
    {"exactly size - 1", "RDH", "long", 11, "0123456789"},
    {"room to spare", "RDH", "long", 12, "0123456789"},
    {"a missing key", "RDH", "missing", 64, ""},
    {"a name without a value", "RDH", "noeq", 64, ""},
    {"the first of two keys", "RDH", "dup", 64, "first"},
    {"bytes above 0x7F", "RDH", "U", 64, "\xE4\xF6\xFC"},
    {"only the first section of a name counts", "RDH", "in", 64, ""},
    {"...also when it differs in case", "RDH", "second", 64, ""},
    {"another section", "Other", "only", 64, "other"},
    {"a missing section", "None", "only", 64, ""},
};

TEST(ReadProfileValue, ReadsValuesAsTheSystemDoes) {
  fixture::TempFolder folder;
  const std::string path = folder.File("read.ini");
  fixture::WriteFileText(path, kReadFile);
  for (const ReadCase& c : kReads) {
    // The filler makes a missing terminator visible: c_str() below would run on into the '#'
    // characters, yet stop at the string's own end.
    std::string buffer(c.size, '#');
    const std::size_t count =
        platform::ReadProfileValue(path, c.section, c.key, buffer.data(), c.size);
    // The count leaves out the terminator and is that of the cut text: 4, not 10, for size 5.
    EXPECT_EQ(count, c.value.size()) << c.what;
    EXPECT_EQ(std::string_view(buffer.c_str()), c.value) << c.what;
  }
  // A file that doesn't exist must still leave a terminated empty text, so the first '#' has to be
  // overwritten.
  char buffer[8] = "#######";
  EXPECT_EQ(platform::ReadProfileValue(folder.File("missing.ini"), "RDH", "A", buffer, 8), 0u);
  EXPECT_EQ(buffer[0], '\0');
}

// Starts from the file with repeated keys and sections, where a write and a read that chose
// different places would disagree.
TEST(WriteProfileValue, ReadsBackWhatItWrote) {
  fixture::TempFolder folder;
  const std::string path = folder.File("round.ini");
  fixture::WriteFileText(path, kReadFile);
  // The write must change the first dup line, the one a read finds; a change to the second would
  // read back as first.
  ASSERT_EQ(platform::WriteProfileValue(path, "RDH", "dup", "new"), 0u);
  ASSERT_EQ(platform::WriteProfileValue(path, "RDH", "Key1", "changed"), 0u);
  // The value has an "=" of its own, so the read has to split the line at the first one.
  ASSERT_EQ(platform::WriteProfileValue(path, "RDH", "added", "A=B"), 0u);
  // The key in belongs to "[ RDH ]" and must stay unfound after the first section has grown.
  const struct {
    const char* key;
    std::string_view value;
  } kExpected[] = {{"dup", "new"},   {"key1", "changed"},    {"added", "A=B"},
                   {"q1", "quoted"}, {"long", "0123456789"}, {"in", ""}};
  for (const auto& e : kExpected) {
    char buffer[64];
    platform::ReadProfileValue(path, "RDH", e.key, buffer, sizeof buffer);
    EXPECT_EQ(std::string_view(buffer), e.value) << e.key;
  }
  char buffer[64];
  platform::ReadProfileValue(path, "Other", "only", buffer, sizeof buffer);
  EXPECT_EQ(std::string_view(buffer), "other");
}

TEST(WriteProfileValue, FailuresGiveTheWin32Codes) {
  fixture::TempFolder folder;
  EXPECT_EQ(platform::WriteProfileValue(folder.File("no-folder/x.ini"), "RDH", "A", "1"),
            win32::kPathNotFound);
  // The failed write must not have created the folder on its way.
  EXPECT_FALSE(platform::PathExists(folder.File("no-folder")));

  const std::string held = folder.File("held.ini");
  fixture::WriteFileText(held, "[RDH]\r\nA=1\r\n");
  {
    // The block ends the handle's life before the file is read again below. The value 2 differs
    // from the stored 1, so the write can't succeed merely by having nothing to change.
    platform::FileHandle file = platform::FileHandle::OpenExclusive(held);
    EXPECT_EQ(platform::WriteProfileValue(held, "RDH", "A", "2"), win32::kSharingViolation);
  }
  EXPECT_EQ(fixture::ReadFileText(held), "[RDH]\r\nA=1\r\n");
}

}  // namespace
