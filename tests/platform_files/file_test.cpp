// The file contract that the key-file store relies on, checked on the
// system's files of both platforms and on the files in memory that the
// key-file tests use in their place: exclusive opens, positioned I/O, whole
// replacements, new files under a temporary name and the removal of the
// leftovers of killed writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/child_process.h"
#include "fixtures/temp_folder.h"
#include "platform/file.h"
#include "platform/memory_files.h"
#include "platform/temporary_name.h"

using namespace vmzim;
using namespace vmzim::platform;

namespace {

using platform::FileSystem;
using platform::OpenFile;
using platform::Win32Code;

// Collects ReadContent's bytes.
class TextContent final : public platform::ContentBuffer {
 public:
  char* Reserve(std::size_t n) override {
    reserved = n;
    text.assign(n, '\0');
    return text.data();
  }
  void Keep(std::size_t n) noexcept override { text.resize(n); }
  std::string text;
  std::size_t reserved = 0;
};

// One implementation of the contract, with the means to look at its files.
class Files {
 public:
  virtual ~Files() = default;
  virtual FileSystem& System() = 0;
  virtual void Put(const std::string& path, std::string_view text) = 0;
  virtual std::string Text(const std::string& path) = 0;
  // The names of the folder's entries, sorted.
  virtual std::vector<std::string> Names() = 0;
  std::string Path(std::string_view name) const { return folder_.File(name); }

 protected:
  fixture::TempFolder folder_;
};

class RealFiles final : public Files {
 public:
  FileSystem& System() override { return platform::SystemFiles(); }
  void Put(const std::string& path, std::string_view text) override {
    fixture::WriteFileText(path, text);
  }
  std::string Text(const std::string& path) override { return fixture::ReadFileText(path); }
  std::vector<std::string> Names() override { return folder_.Names(); }
};

class InMemoryFiles final : public Files {
 public:
  FileSystem& System() override { return files_; }
  void Put(const std::string& path, std::string_view text) override {
    files_.SetBytes(path, platform::MemoryFiles::Bytes(text.begin(), text.end()));
  }
  std::string Text(const std::string& path) override {
    const platform::MemoryFiles::Bytes bytes = files_.GetBytes(path);
    return std::string(bytes.begin(), bytes.end());
  }
  std::vector<std::string> Names() override {
    std::vector<std::string> names;
    const std::string prefix = Path("");
    for (const std::string& path : files_.Paths()) names.push_back(path.substr(prefix.size()));
    return names;
  }

 private:
  platform::MemoryFiles files_;
};

enum class Kind { System, Memory };

class FileContract : public ::testing::TestWithParam<Kind> {
 protected:
  FileContract() {
    if (GetParam() == Kind::System) {
      files_ = std::make_unique<RealFiles>();
    } else {
      files_ = std::make_unique<InMemoryFiles>();
    }
  }
  FileSystem& System() { return files_->System(); }
  std::string Path(std::string_view name) const { return files_->Path(name); }
  Win32Code Open(const std::string& path, OpenFile& out) {
    return System().OpenExclusive(path, out);
  }

  std::unique_ptr<Files> files_;
};

INSTANTIATE_TEST_SUITE_P(Both, FileContract, ::testing::Values(Kind::System, Kind::Memory),
                         [](const auto& info) {
                           return info.param == Kind::System ? "System" : "Memory";
                         });

// A name that an earlier, killed replacement of target would have left.
std::string LeftoverName(std::string_view target) {
  return std::string(target) + std::string(platform::kTemporaryMark) + "k1ll3d";
}

TEST_P(FileContract, ExclusiveOpensShareWithNobody) {
  const std::string path = Path("held.key");
  files_->Put(path, "key file");
  OpenFile first;
  ASSERT_EQ(Open(path, first), 0u);
  OpenFile second;
  EXPECT_EQ(Open(path, second), win32::kSharingViolation);
  first.reset();
  EXPECT_EQ(Open(path, second), 0u);
  EXPECT_EQ(Open(Path("missing.key"), first), win32::kFileNotFound);
}

TEST_P(FileContract, ReadsAndWritesAtAbsoluteOffsets) {
  const std::string path = Path("offsets.key");
  files_->Put(path, "");
  OpenFile file;
  ASSERT_EQ(Open(path, file), 0u);
  std::size_t done = 0;
  EXPECT_EQ(file->WriteAt(10, "abc", 3, done), 0u);
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(file->WriteAt(2, "Z", 1, done), 0u);
  std::uint64_t size = 0;
  EXPECT_EQ(file->Size(size), 0u);
  EXPECT_EQ(size, 13u);
  EXPECT_EQ(file->Flush(), 0u);

  char all[20];
  std::memset(all, '#', sizeof all);
  EXPECT_EQ(file->ReadAt(0, all, sizeof all, done), 0u);
  EXPECT_EQ(std::string(all, done), std::string("\0\0Z\0\0\0\0\0\0\0abc", 13));
  EXPECT_EQ(file->ReadAt(11, all, 8, done), 0u);
  EXPECT_EQ(std::string(all, done), "bc");
  EXPECT_EQ(file->ReadAt(100, all, 8, done), 0u);
  EXPECT_EQ(done, 0u);
  file.reset();
  EXPECT_EQ(files_->Text(path), std::string("\0\0Z\0\0\0\0\0\0\0abc", 13));
}

TEST_P(FileContract, ReadContentRefusesFilesAboveTheLimitBeforeReading) {
  const std::string path = Path("content.ini");
  files_->Put(path, "[RDH]\r\nA=1\r\n");
  TextContent content;
  EXPECT_EQ(System().ReadContent(path, 12, content), 0u);
  EXPECT_EQ(content.text, "[RDH]\r\nA=1\r\n");
  TextContent refused;
  EXPECT_EQ(System().ReadContent(path, 11, refused), 223u);  // ERROR_FILE_TOO_LARGE
  EXPECT_EQ(refused.reserved, 0u);
  EXPECT_EQ(System().ReadContent(Path("missing.ini"), 12, refused), win32::kFileNotFound);
}

TEST_P(FileContract, ReplaceContentReplacesWholeAndLeavesNothingBeside) {
  const std::string path = Path("profile.ini");
  EXPECT_EQ(System().ReplaceContent(path, "first"), 0u) << "a missing file is created";
  EXPECT_EQ(files_->Text(path), "first");
  // A killed replacement's leftover goes with the next one that succeeds; a
  // leftover of another file's replacement stays.
  files_->Put(LeftoverName(path), "secret leftover");
  files_->Put(LeftoverName(Path("other.ini")), "other");
  EXPECT_EQ(System().ReplaceContent(path, "second, longer"), 0u);
  EXPECT_EQ(files_->Text(path), "second, longer");
  EXPECT_EQ(files_->Names(), (std::vector<std::string>{LeftoverName("other.ini"), "profile.ini"}));
}

TEST_P(FileContract, ReplaceContentLeavesAHeldFileAlone) {
  const std::string path = Path("held.ini");
  files_->Put(path, "old");
  {
    OpenFile held;
    ASSERT_EQ(Open(path, held), 0u);
    EXPECT_EQ(System().ReplaceContent(path, "new"), win32::kSharingViolation);
  }
  EXPECT_EQ(files_->Text(path), "old");
  EXPECT_EQ(files_->Names(), std::vector<std::string>{"held.ini"});
}

TEST_P(FileContract, NewFilesAppearUnderTheirNameOnlyWhenMoved) {
  const std::string target = Path("new.rdh");
  std::string temporary;
  OpenFile file;
  ASSERT_EQ(System().CreateTemporaryBeside(target, temporary, file), 0u);
  EXPECT_TRUE(platform::IsTemporaryNameFor("new.rdh", temporary.substr(Path("").size())));
  std::size_t done = 0;
  ASSERT_EQ(file->WriteAt(0, "whole", 5, done), 0u);
  ASSERT_EQ(file->Flush(), 0u);
  // A temporary file in the making is nobody's leftover.
  System().RemoveStaleTemporaries(target);
  EXPECT_TRUE(System().PathExists(temporary));
  EXPECT_FALSE(System().PathExists(target));
  file.reset();

  ASSERT_EQ(System().MoveNoReplace(temporary, target), 0u);
  EXPECT_EQ(files_->Text(target), "whole");
  EXPECT_EQ(files_->Names(), std::vector<std::string>{"new.rdh"});
}

TEST_P(FileContract, MoveNoReplaceNeverReplaces) {
  const std::string target = Path("exists.rdh");
  files_->Put(target, "precious");
  std::string temporary;
  OpenFile file;
  ASSERT_EQ(System().CreateTemporaryBeside(target, temporary, file), 0u);
  file.reset();
  const Win32Code code = System().MoveNoReplace(temporary, target);
  EXPECT_TRUE(code == win32::kFileExists || code == win32::kAlreadyExists) << code;
  EXPECT_EQ(files_->Text(target), "precious");
  EXPECT_EQ(System().RemoveFile(temporary), 0u);
  EXPECT_EQ(System().RemoveFile(temporary), win32::kFileNotFound);
  EXPECT_EQ(files_->Names(), std::vector<std::string>{"exists.rdh"});
}

// Where the system ignores the case of letters in names, a name in other
// letters names the file, which keeps the name it was made with; where case
// counts it names nothing.
TEST_P(FileContract, NamesInOtherCaseNameTheFileWhereTheSystemIgnoresCase) {
  const bool oneFile = platform::FileNamesIgnoreCase();
  files_->Put(Path("Keys.RDH"), "key file");
  EXPECT_EQ(System().PathExists(Path("keys.rdh")), oneFile);
  OpenFile file;
  EXPECT_EQ(Open(Path("KEYS.rdh"), file), oneFile ? 0u : win32::kFileNotFound);
  file.reset();
  std::string temporary;
  ASSERT_EQ(System().CreateTemporaryBeside(Path("keys.rdh"), temporary, file), 0u);
  file.reset();
  const Win32Code code = System().MoveNoReplace(temporary, Path("keys.rdh"));
  if (oneFile) {
    EXPECT_TRUE(code == win32::kFileExists || code == win32::kAlreadyExists) << code;
    EXPECT_EQ(System().RemoveFile(temporary), 0u);
    EXPECT_EQ(files_->Names(), std::vector<std::string>{"Keys.RDH"});
  } else {
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(files_->Names(), (std::vector<std::string>{"Keys.RDH", "keys.rdh"}));
  }
}

TEST(TemporaryNames, AClaimMayCarryATailThatBeginsWithAFullStop) {
  const struct {
    const char* name;
    bool temporary;
  } kCases[] = {
      {"k.rdh.~rdh-a1B2c3", true},                  // a claim, or a plain temporary file
      {"k.rdh.~rdh-a1B2c3.rdh", true},              // a name with an extension
      {"k.rdh.~rdh-a1B2c3.rdh.~rdh-x9y8z7", true},  // the component's file beside that
      {"k.rdh.~rdh-a1B2c", false},                  // five characters
      {"k.rdh.~rdh-a1B2c3x", false},                // seven, or a tail without a full stop
      {"k.rdh.~rdh-a1B.c3", false},                 // the six are letters and digits
      {"k.rdh", false},
      {"other.rdh.~rdh-a1B2c3.rdh", false},
      {"k.rdh.~new-a1B2c3.rdh", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(platform::IsTemporaryNameFor("k.rdh", c.name), c.temporary) << c.name;
    EXPECT_EQ(platform::TemporaryClaimLength("k.rdh", c.name),
              c.temporary ? std::string_view("k.rdh.~rdh-a1B2c3").size() : 0u)
        << c.name;
  }
}

// A file that others make, close and open again under a claimed name stays
// while its claim is held, however often a clean-up runs; what a killed
// maker left goes: its claim with every tail, and tails whose claim is gone.
TEST_P(FileContract, AClaimedNameStaysWhileHeldAndGoesWithItsMaker) {
  const std::string target = Path("new.rdh");
  const std::string leftover = LeftoverName("new.rdh");
  {
    platform::ClaimedTemporaryName name;
    ASSERT_EQ(name.Claim(System(), target, ".rdh"), 0u);
    const std::string made = name.Path().substr(Path("").size());
    ASSERT_EQ(made.substr(made.size() - 4), ".rdh");
    EXPECT_TRUE(platform::IsTemporaryNameFor("new.rdh", made)) << made;
    files_->Put(name.Path(), "made and closed by another");
    files_->Put(Path(leftover), "");
    files_->Put(Path(leftover + ".rdh"), "a killed run's copy");
    files_->Put(Path(leftover + ".rdh" + std::string(platform::kTemporaryMark) + "n3st3d"), "");
    const std::string orphan = "new.rdh" + std::string(platform::kTemporaryMark) + "g0n3aa.ini";
    files_->Put(Path(orphan), "a tail whose claim is gone");
    files_->Put(Path(LeftoverName("other.rdh") + ".rdh"), "another target's");
    System().RemoveStaleTemporaries(target);
    System().RemoveStaleTemporaries(target);
    EXPECT_EQ(files_->Text(name.Path()), "made and closed by another");
    std::vector<std::string> expected = {LeftoverName("other.rdh") + ".rdh", made,
                                         made.substr(0, made.size() - 4)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files_->Names(), expected);

    ASSERT_EQ(System().MoveNoReplace(name.Path(), target), 0u);
    name.Keep();
  }
  EXPECT_EQ(files_->Text(target), "made and closed by another");
  EXPECT_EQ(files_->Names(), (std::vector<std::string>{"new.rdh", LeftoverName("other.rdh") + ".rdh"}));
  {
    platform::ClaimedTemporaryName name;
    ASSERT_EQ(name.Claim(System(), target, ".ini"), 0u);
    files_->Put(name.Path(), "[RDH]");
  }  // not kept: the file and its claim go
  EXPECT_EQ(files_->Names(), (std::vector<std::string>{"new.rdh", LeftoverName("other.rdh") + ".rdh"}));
}

TEST_P(FileContract, CreateNewFileMakesANewHeldFileOnly) {
  const std::string path = Path("seed.ini");
  OpenFile file;
  ASSERT_EQ(System().CreateNewFile(path, file), 0u);
  std::size_t done = 0;
  ASSERT_EQ(file->WriteAt(0, "[RDH]", 5, done), 0u);
  OpenFile second;
  EXPECT_EQ(Open(path, second), win32::kSharingViolation);
  file.reset();
  EXPECT_EQ(files_->Text(path), "[RDH]");
  EXPECT_EQ(System().CreateNewFile(path, second), win32::kFileExists);
  EXPECT_EQ(files_->Text(path), "[RDH]");
  if (GetParam() == Kind::System) {  // the files in memory have no folders
    EXPECT_EQ(System().CreateNewFile(Path("no-folder/seed.ini"), second), win32::kPathNotFound);
  }
}

TEST_P(FileContract, CopyReplacingCopiesWholeAndTellsWhichSideFailed) {
  const std::string source = Path("keys.ini");
  const std::string backup = Path("keys.ini.bak");
  files_->Put(source, "[RDH]\r\nKey=secret\r\n");
  files_->Put(backup, "an older backup, longer than the file is now");
  FileSystem::CopySide failedAt = FileSystem::CopySide::Source;
  ASSERT_EQ(System().CopyReplacing(source, backup, failedAt), 0u);
  EXPECT_EQ(files_->Text(backup), "[RDH]\r\nKey=secret\r\n");
  EXPECT_EQ(files_->Text(source), "[RDH]\r\nKey=secret\r\n");

  EXPECT_EQ(System().CopyReplacing(Path("missing.ini"), backup, failedAt), win32::kFileNotFound);
  EXPECT_EQ(failedAt, FileSystem::CopySide::Source);
  if (GetParam() == Kind::System) {  // the files in memory have no folders
    EXPECT_EQ(System().CopyReplacing(source, Path("no-folder/keys.bak"), failedAt),
              win32::kPathNotFound);
    EXPECT_EQ(failedAt, FileSystem::CopySide::Target);
  }
  EXPECT_EQ(files_->Text(backup), "[RDH]\r\nKey=secret\r\n");
  EXPECT_EQ(files_->Names(), (std::vector<std::string>{"keys.ini", "keys.ini.bak"}));
}

TEST_P(FileContract, PathExistsFindsHeldFilesAndNothingElse) {
  const std::string path = Path("present.key");
  files_->Put(path, "x");
  EXPECT_TRUE(System().PathExists(path));
  {
    OpenFile held;
    ASSERT_EQ(Open(path, held), 0u);
    EXPECT_TRUE(System().PathExists(path));
  }
  EXPECT_FALSE(System().PathExists(Path("absent.key")));
  EXPECT_FALSE(System().PathExists(Path("no-folder/absent.key")));
  EXPECT_FALSE(System().PathExists(""));
}

// The system's files only.

TEST(SystemFiles, OpenFailuresGiveTheWin32Codes) {
  fixture::TempFolder folder;
  const struct {
    const char* what;
    std::string path;
    Win32Code expected;
  } kCases[] = {
      {"missing file", folder.File("missing.key"), win32::kFileNotFound},
      {"missing folder", folder.File("no-folder/missing.key"), win32::kPathNotFound},
      {"a folder", folder.Path().string(), win32::kAccessDenied},
  };
  for (const auto& c : kCases) {
    OpenFile file;
    EXPECT_EQ(platform::SystemFiles().OpenExclusive(c.path, file), c.expected) << c.what;
    EXPECT_EQ(file, nullptr) << c.what;
  }
  std::string temporary;
  OpenFile file;
  EXPECT_EQ(platform::SystemFiles().CreateTemporaryBeside(folder.File("no-folder/x.rdh"), temporary,
                                                          file),
            win32::kPathNotFound);
  EXPECT_EQ(platform::SystemFiles().ReplaceContent(folder.File("no-folder/x.ini"), "x"),
            win32::kPathNotFound);
}

constexpr char kChildVariable[] = "VMZIM_PLATFORM_FILES_CHILD";

// Run only as the child of the test below: opens the file named by the
// environment and records the code beside it.
TEST(SystemFilesChild, DISABLED_OpensTheFileGiven) {
  const char* path = std::getenv(kChildVariable);
  if (path == nullptr) GTEST_SKIP() << "runs as a child process only";
  OpenFile file;
  const Win32Code code = platform::SystemFiles().OpenExclusive(path, file);
  fixture::WriteFileText(std::string(path) + ".result", std::to_string(code));
}

TEST(SystemFiles, ExclusiveOpensAreExclusiveAcrossProcesses) {
  fixture::TempFolder folder;
  const std::string path = folder.File("shared.key");
  fixture::WriteFileText(path, "key file");
  const std::string result = path + ".result";
  constexpr char kChild[] = "SystemFilesChild.DISABLED_OpensTheFileGiven";
  {
    OpenFile held;
    ASSERT_EQ(platform::SystemFiles().OpenExclusive(path, held), 0u);
    ASSERT_EQ(fixture::RunTestInChild(kChild, kChildVariable, path), 0);
    EXPECT_EQ(fixture::ReadFileText(result), "32");  // ERROR_SHARING_VIOLATION
  }
  ASSERT_EQ(fixture::RunTestInChild(kChild, kChildVariable, path), 0);
  EXPECT_EQ(fixture::ReadFileText(result), "0");
}

// The child's task: "clean TARGET" removes TARGET's stale temporaries;
// "claim TARGET" claims a name beside it, makes the file there, closes it
// and dies.
TEST(SystemFilesChild, DISABLED_CleansUpOrDiesHoldingAClaim) {
  const char* task = std::getenv(kChildVariable);
  if (task == nullptr) GTEST_SKIP() << "runs as a child process only";
  const std::string text(task);
  const std::string target = text.substr(text.find(' ') + 1);
  FileSystem& files = platform::SystemFiles();
  if (text.rfind("clean ", 0) == 0) {
    files.RemoveStaleTemporaries(target);
    return;
  }
  platform::ClaimedTemporaryName name;
  ASSERT_EQ(name.Claim(files, target, ".rdh"), 0u);
  OpenFile file;
  ASSERT_EQ(files.CreateNewFile(name.Path(), file), 0u);
  file.reset();
  fixture::KillThisProcess();
}

// Another process's clean-up leaves a claimed name's file alone while its
// holder lives, also while the file is closed; once the holder is killed,
// the next clean-up removes the file and its claim.
TEST(SystemFiles, AClaimedNameIsItsHoldersAcrossProcessesUntilTheHolderDies) {
  fixture::TempFolder folder;
  const std::string target = folder.File("new.rdh");
  constexpr char kChild[] = "SystemFilesChild.DISABLED_CleansUpOrDiesHoldingAClaim";
  {
    platform::ClaimedTemporaryName name;
    ASSERT_EQ(name.Claim(platform::SystemFiles(), target, ".rdh"), 0u);
    fixture::WriteFileText(name.Path(), "the component's copy");
    ASSERT_EQ(fixture::RunTestInChild(kChild, kChildVariable, "clean " + target), 0);
    EXPECT_EQ(fixture::ReadFileText(name.Path()), "the component's copy");
    EXPECT_EQ(folder.Names().size(), 2u) << "the claim and the file under the name";
  }
  EXPECT_EQ(folder.Names(), std::vector<std::string>{});
  fixture::RunTestInChild(kChild, kChildVariable, "claim " + target);  // dies
  const std::vector<std::string> left = folder.Names();
  ASSERT_EQ(left.size(), 2u);
  for (const std::string& name : left) {
    EXPECT_TRUE(platform::IsTemporaryNameFor("new.rdh", name)) << name;
  }
  platform::SystemFiles().RemoveStaleTemporaries(target);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{});
}

// A writer killed at each step of its work. The child replaces the file's
// content, or builds a new file beside a target and moves it there, and is
// killed at the n-th write, flush or rename; the parent then finds the old
// or the new file, never a mix, and the next writer leaves nothing beside.
constexpr char kOld[] = "[RDH]\r\nStatus=1\r\nUserSignaturePrivateKey=OLD\r\n";
constexpr char kNew[] = "[RDH]\r\nStatus=2\r\nUserSignaturePrivateKey=NEW, and longer\r\n";

// The child's task: "replace N PATH" or "create N PATH".
TEST(SystemFilesChild, DISABLED_WritesUntilKilled) {
  const char* task = std::getenv(kChildVariable);
  if (task == nullptr) GTEST_SKIP() << "runs as a child process only";
  const std::string text(task);
  const std::size_t first = text.find(' ');
  const std::size_t second = text.find(' ', first + 1);
  const std::string what = text.substr(0, first);
  const int n = std::atoi(text.substr(first + 1, second - first - 1).c_str());
  const std::string path = text.substr(second + 1);
  FileSystem& files = platform::SystemFiles();
  fixture::KillAtIoStep(n);
  if (what == "replace") {
    ASSERT_EQ(files.ReplaceContent(path, kNew), 0u);
  } else {
    std::string temporary;
    OpenFile file;
    files.RemoveStaleTemporaries(path);
    ASSERT_EQ(files.CreateTemporaryBeside(path, temporary, file), 0u);
    std::size_t done = 0;
    const std::string_view half(kNew, sizeof kNew / 2);
    ASSERT_EQ(file->WriteAt(0, half.data(), half.size(), done), 0u);
    ASSERT_EQ(file->WriteAt(half.size(), kNew + half.size(), sizeof kNew - 1 - half.size(), done),
              0u);
    ASSERT_EQ(file->Flush(), 0u);
    file.reset();
    ASSERT_EQ(files.MoveNoReplace(temporary, path), 0u);
  }
  fixture::KillAtIoStep(0);
}

TEST(SystemFiles, AWriterKilledAtAnyStepLeavesTheOldOrTheNewFile) {
  constexpr char kChild[] = "SystemFilesChild.DISABLED_WritesUntilKilled";
  for (const std::string what : {"replace", "create"}) {
    bool finished = false;
    for (int n = 1; !finished && n < 50; ++n) {
      SCOPED_TRACE(what + " killed at step " + std::to_string(n));
      fixture::TempFolder folder;
      const std::string path = folder.File("key.ini");
      if (what == "replace") fixture::WriteFileText(path, kOld);
      const int exit = fixture::RunTestInChild(kChild, kChildVariable,
                                               what + " " + std::to_string(n) + " " + path);
      finished = exit == 0;
#ifndef _WIN32
      // A leftover may hold private keys: nobody but its owner reads it.
      for (const std::string& name : folder.Names()) {
        if (name == "key.ini") continue;
        const auto perms = std::filesystem::status(folder.File(name)).permissions();
        EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                  std::filesystem::perms::none)
            << name;
      }
#endif
      if (what == "replace") {
        const std::string text = fixture::ReadFileText(path);
        EXPECT_TRUE(text == kOld || text == kNew) << text;
        if (finished) {
          EXPECT_EQ(text, kNew);
        }
        // Whatever a kill left beside the file goes with the next write.
        ASSERT_EQ(platform::SystemFiles().ReplaceContent(path, kOld), 0u);
      } else {
        if (platform::SystemFiles().PathExists(path)) {
          EXPECT_EQ(fixture::ReadFileText(path), kNew);
        } else {
          EXPECT_FALSE(finished);
        }
        platform::SystemFiles().RemoveStaleTemporaries(path);
      }
      const std::vector<std::string> after = folder.Names();
      if (what == "replace" || platform::SystemFiles().PathExists(path)) {
        EXPECT_EQ(after, std::vector<std::string>{"key.ini"});
      } else {
        EXPECT_TRUE(after.empty());
      }
    }
    EXPECT_TRUE(finished) << what << " never ran to its end";
  }
}

}  // namespace
