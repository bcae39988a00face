// The signature counters beside a key file: never backwards, across runs,
// after failed and interrupted writes, and a damaged file is an error.
#include "signature_counter.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/memory_files.h"
#include "token_failure.h"

namespace vmzim::gwen {
namespace {

const std::string kKeyFile = "/keys/user.rdh";
const ContactName kContact{"12345678", "user1"};

// Taken byte for byte, so two results compare the whole file content, zero bytes and line ends
// included.
std::string Text(const platform::MemoryFiles& files, const std::string& path) {
  const platform::MemoryFiles::Bytes bytes = files.GetBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void SetText(platform::MemoryFiles& files, const std::string& path, std::string_view text) {
  files.SetBytes(path, platform::MemoryFiles::Bytes(text.begin(), text.end()));
}

// Turns a thrown TokenFailure into its Gwenhywfar error code and a normal return into 0. Other
// exceptions pass through and fail the test.
int ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const TokenFailure& failure) {
    return failure.GwenError();
  }
  return 0;
}

TEST(SignatureCounterTest, CountsOnAcrossRunsFromOne) {
  platform::MemoryFiles files;
  {
    // The inner scope destroys this object before the next run starts, so nextRun can know only
    // what the file holds.
    SignatureCounters counters(files, kKeyFile);
    counters.Load();
    EXPECT_EQ(counters.Next(kContact), 1u);
    // Next shows the coming value without using it, Reserve hands it out and moves on: Next 1,
    // Reserve 1, Reserve 2, Next 3.
    EXPECT_EQ(counters.Reserve(kContact), 1u);
    EXPECT_EQ(counters.Reserve(kContact), 2u);
    EXPECT_EQ(counters.Next(kContact), 3u);
  }
  SignatureCounters nextRun(files, kKeyFile);
  nextRun.Load();
  EXPECT_EQ(nextRun.Next(kContact), 3u);
  EXPECT_EQ(nextRun.Next(ContactName{"12345678", "user2"}), 1u) << "each contact counts alone";
  EXPECT_FALSE(files.Unflushed(SignatureCounterPath(kKeyFile))) << "stored before it is used";
}

TEST(SignatureCounterTest, FailedOrInterruptedStoreHandsOutNothing) {
  for (const platform::IoStep step :
       {platform::IoStep::Write, platform::IoStep::Flush, platform::IoStep::Rename}) {
    for (const bool killed : {false, true}) {
      SCOPED_TRACE(testing::Message() << "step " << static_cast<int>(step) << " killed " << killed);
      platform::MemoryFiles files;
      SignatureCounters counters(files, kKeyFile);
      counters.Load();
      ASSERT_EQ(counters.Reserve(kContact), 1u);
      // Taken after one good reservation, so there is a stored counter that the failing store
      // could spoil.
      const std::string before = Text(files, counters.Path());
      if (killed) {
        // The count of steps so far plus one aims at the next step of this kind, which falls in
        // the second Reserve.
        files.StopAt(step, files.Steps(step) + 1);
      } else {
        files.FailAt(step, files.Steps(step) + 1);
      }
      EXPECT_NE(ErrorOf([&] { counters.Reserve(kContact); }), 0);
      // Value 1 is used, so 2 is still next; had the failed store moved the counter on, this would
      // be 3.
      EXPECT_EQ(counters.Next(kContact), 2u) << "memory unchanged";
      EXPECT_EQ(Text(files, counters.Path()), before) << "file unchanged";
    }
  }
}

TEST(SignatureCounterTest, RaisesButNeverLowers) {
  platform::MemoryFiles files;
  SignatureCounters counters(files, kKeyFile);
  counters.Load();
  // Raise sets the value handed out next, not the last one used: after Raise to 40, Reserve gives
  // 40 and Next 41.
  counters.Raise(kContact, 40);
  EXPECT_EQ(counters.Reserve(kContact), 40u);
  // 40 has just been handed out and 41 is next, so accepting 40 again would repeat a used counter.
  EXPECT_EQ(ErrorOf([&] { counters.Raise(kContact, 40); }), GWEN_ERROR_INVALID);
  EXPECT_EQ(counters.Next(kContact), 41u);
  SignatureCounters reread(files, kKeyFile);
  reread.Load();
  EXPECT_EQ(reread.Next(kContact), 41u);
}

TEST(SignatureCounterTest, ExhaustedCounterIsRefusedNotWrapped) {
  platform::MemoryFiles files;
  SignatureCounters counters(files, kKeyFile);
  counters.Load();
  // Raising to 4294967295 is accepted, but reserving it is not: its successor does not fit into 32
  // bits and would wrap to 0.
  counters.Raise(kContact, std::numeric_limits<std::uint32_t>::max());
  EXPECT_NE(ErrorOf([&] { counters.Reserve(kContact); }), 0);
  EXPECT_EQ(counters.Next(kContact), std::numeric_limits<std::uint32_t>::max());
}

TEST(SignatureCounterTest, ValuesOfAnyBytesSurviveTheFile) {
  // Names that clash with the line format: empty ones, the escape character, the blank between
  // fields, a zero byte and a line end. The explicit length 4 is needed because a plain literal
  // would end at the zero byte.
  const std::map<ContactName, std::uint32_t> counters = {
      {{"", ""}, 1},
      {{"%", "a b"}, 2},
      {{"\xC4\xFC", std::string("x\0y\n", 4)}, 4294967295u},
  };
  std::map<ContactName, std::uint32_t> parsed;
  ASSERT_TRUE(SignatureCounters::Parse(SignatureCounters::Format(counters), parsed));
  EXPECT_EQ(parsed, counters);
}

TEST(SignatureCounterTest, DamagedFilesAreRefused) {
  struct Case {
    const char* what;
    std::string content;
  };
  // A good line is the counter, the two contact parts and a line end, with one blank between
  // fields, as in "7 1 u\n". The rows depart from that form or repeat a contact.
  const Case kDamaged[] = {
      {"cut last line", "7 1 u"},
      {"zero", "0 1 u\n"},
      {"leading zero", "07 1 u\n"},
      {"sign", "+7 1 u\n"},
      {"beyond 32 bits", "4294967296 1 u\n"},
      {"field missing", "7 1\n"},
      {"field too many", "7 1 u x\n"},
      {"empty field", "7  u\n"},
      {"bad escape", "7 %G1 u\n"},
      {"cut escape", "7 1 u%4\n"},
      {"contact twice", "7 1 u\n8 1 u\n"},
      {"control byte", "7 1\tx u\n"},
  };
  for (const Case& row : kDamaged) {
    SCOPED_TRACE(row.what);
    platform::MemoryFiles files;
    SetText(files, SignatureCounterPath(kKeyFile), row.content);
    SignatureCounters counters(files, kKeyFile);
    EXPECT_EQ(ErrorOf([&] { counters.Load(); }), GWEN_ERROR_BAD_DATA);
  }
  platform::MemoryFiles files;
  SetText(files, SignatureCounterPath(kKeyFile), "# note\n\n7 12345678 user1\n");
  SignatureCounters counters(files, kKeyFile);
  counters.Load();
  EXPECT_EQ(counters.Next(kContact), 7u) << "comments and empty lines are allowed";
  // Load runs again on the object that has just read a good file, and must still refuse the 66560
  // bytes.
  SetText(files, SignatureCounterPath(kKeyFile), std::string(65 * 1024, '#'));
  EXPECT_EQ(ErrorOf([&] { counters.Load(); }), GWEN_ERROR_BAD_DATA) << "oversized";
}

}  // namespace
}  // namespace vmzim::gwen
