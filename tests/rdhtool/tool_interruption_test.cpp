// create and convert killed at every step that changes a file (each write,
// flush, rename, link and removal, counted by a library preloaded into the
// tool): the target is then missing or finished, never half made and never
// holding its keys under another passphrase; temporary files left behind
// are readable by their owner only, and the next complete run removes them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "rdhtool/tool_fixture.h"

#ifndef RDHTOOL_STOP_AT_STEP
#error "RDHTOOL_STOP_AT_STEP names the preloaded library"
#endif

namespace rdhtool_test {
namespace {

using InterruptedTool = ToolTest;

constexpr int kKilled = 128 + 9;
constexpr char kNewPassphrase[] = "the copy's own pass";
// More steps than any of these runs takes: a guard against a run that never
// completes, not a measure.
constexpr int kMostSteps = 500;

ToolInput StoppingAt(int step) {
  ToolInput input;
  input.environment["LD_PRELOAD"] = RDHTOOL_STOP_AT_STEP;
  input.environment["RDHTOOL_TEST_STOP_AT"] = std::to_string(step);
  // A sanitizer build wants its runtime first among the loaded libraries.
  const char* asan = std::getenv("ASAN_OPTIONS");
  input.environment["ASAN_OPTIONS"] =
      std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
  return input;
}

// Files of the tool's own in the folder that others could read.
std::size_t ExposedTemporaryFiles(const std::string& folder) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!IsTemporaryName(name)) continue;
    struct stat info {};
    if (lstat(entry.path().c_str(), &info) == 0 && (info.st_mode & 077) != 0) ++count;
  }
  return count;
}

struct InterruptedCase {
  const char* what;
  std::vector<std::string> arguments;  // "@" stands for the target
  std::string passphrase;              // what opens the finished target
  std::vector<std::string> moduli;     // of 129 and 134 in the finished target; empty: any
};

TEST_F(InterruptedTool, KilledAtEveryStepLeavesNothingOrTheFinishedFile) {
  const std::string native = MakeNativeFileWithKeys("source.rdh");
  const JsonValue nativeInfo = Info(native, kNativePassphrase, true);
  const std::vector<std::string> nativeModuli = {Key(nativeInfo, 129)["modulus"].text,
                                                 Key(nativeInfo, 134)["modulus"].text};
  const std::string ini = MakeIniFile("source.ini");
  // The contact with both user keys.
  const std::string psid = MakePsidFile("HBCIMeier.psd") + "?ContactIndex=1";
  const std::string binary = MakeBinaryFile("source.bin");
  const std::string newPassphrase = PassphraseFile(kNewPassphrase);
  const std::string nativePassphrase = PassphraseFile(kNativePassphrase);
  const std::string fixturePassphrase = PassphraseFile(kFixturePassphrase);

  const InterruptedCase kCases[] = {
      {"create", {"create", "@", "--new-passphrase-file", newPassphrase}, kNewPassphrase, {}},
      {"convert native",
       {"convert", native, "@", "--passphrase-file", nativePassphrase},
       kNativePassphrase,
       nativeModuli},
      {"convert native with a new passphrase",
       {"convert", native, "@", "--passphrase-file", nativePassphrase, "--new-passphrase-file",
        newPassphrase},
       kNewPassphrase,
       nativeModuli},
      {"convert INI",
       {"convert", ini, "@", "--new-passphrase-file", newPassphrase},
       kNewPassphrase,
       {TestModulusHex(0), TestModulusHex(1)}},
      {"convert PSID with a new passphrase",
       {"convert", psid, "@", "--passphrase-file", fixturePassphrase, "--new-passphrase-file",
        newPassphrase},
       kNewPassphrase,
       {}},
      {"convert binary",
       {"convert", binary, "@", "--passphrase-file", fixturePassphrase},
       kFixturePassphrase,
       {TestModulusHex(0), TestModulusHex(1)}},
  };
  int number = 0;
  for (const InterruptedCase& c : kCases) {
    const std::string name = "target-" + std::to_string(++number) + ".rdh";
    const std::string target = File(name);
    std::vector<std::string> arguments = c.arguments;
    for (std::string& argument : arguments) {
      if (argument == "@") argument = target;
    }
    const std::string nativeBefore = ReadFile("source.rdh");
    bool completed = false;
    for (int step = 1; step <= kMostSteps && !completed; ++step) {
      std::filesystem::remove(target);
      const ToolResult result = Tool(arguments, StoppingAt(step));
      completed = result.exitCode != kKilled;
      if (completed) {
        ASSERT_EQ(result.exitCode, kSuccess) << c.what << " at step " << step << "\n"
                                             << Describe(result);
      }
      EXPECT_EQ(ExposedTemporaryFiles(File("")), 0u) << c.what << " at step " << step;
      if (!Exists(name)) {
        EXPECT_FALSE(completed) << c.what;
        continue;
      }
      // A target that exists is the finished file, bound to its passphrase.
      const ToolResult info = ToolWith(c.passphrase, {"info", target, "--json", "--modulus"});
      ASSERT_EQ(info.exitCode, kSuccess) << c.what << " at step " << step << "\n" << Describe(info);
      const JsonValue made = ParseJson(info.out);
      for (std::size_t i = 0; i < c.moduli.size(); ++i) {
        EXPECT_EQ(Key(made, i == 0 ? 129 : 134)["modulus"].text, c.moduli[i])
            << c.what << " at step " << step;
      }
      EXPECT_NE(Key(made, 129)["statusText"].text, "empty") << c.what << " at step " << step;
      EXPECT_EQ(ToolWith("not the passphrase", {"info", target}).exitCode, kWrongPassphrase)
          << c.what << " at step " << step;
    }
    EXPECT_TRUE(completed) << c.what << " never completed";
    EXPECT_EQ(TemporaryFilesIn(File("")), 0u)
        << c.what << ": the complete run removes what killed runs left";
    EXPECT_TRUE(ReadFile("source.rdh") == nativeBefore) << c.what << ": the source is not changed";
  }
}

}  // namespace
}  // namespace rdhtool_test
