// Where the tool used to send a user the wrong way: a full disk reported as
// a failed call with a temporary file's name, suggested commands that the
// shell would split, questions in English for a German user (and "j" taken
// as no), and an empty key's modulus shown as zeros.
#include <gtest/gtest.h>

#include <cstdlib>

#include "rdhtool/terminal_process.h"
#include "rdhtool/tool_fixture.h"

namespace rdhtool_test {
namespace {

using KindTool = ToolTest;

bool Mentions(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The disk fills at each write of create in turn: every failure names the
// file the user asked for, never a temporary one, says what happened, and
// leaves nothing behind.
TEST_F(KindTool, CreateOnAFullDiskNamesTheFileAndTheReason) {
  const std::string path = File("Konto B.rdh");
  const std::string passphrase = PassphraseFile(kNativePassphrase);
  ToolInput input;
  input.environment["LD_PRELOAD"] = RDHTOOL_STOP_AT_STEP;
  // A sanitizer build wants its runtime first among the loaded libraries.
  const char* asan = std::getenv("ASAN_OPTIONS");
  input.environment["ASAN_OPTIONS"] =
      std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
  int failures = 0;
  for (int write = 1; write <= 12; ++write) {
    input.environment["RDHTOOL_TEST_FULL_AT"] = std::to_string(write);
    const ToolResult result = Tool({"create", path, "--new-passphrase-file", passphrase}, input);
    if (result.exitCode == kSuccess) break;  // the create needs fewer writes
    ++failures;
    EXPECT_EQ(result.exitCode, kFailure) << write << "\n" << Describe(result);
    EXPECT_TRUE(Mentions(result.err, "rdhtool create: cannot create " + path + ": ")) << result.err;
    EXPECT_TRUE(Mentions(result.err, "no space left on the device") ||
                Mentions(result.err, "is the disk full"))
        << result.err;
    EXPECT_FALSE(Mentions(result.err, std::string(vmzim::platform::kTemporaryMark))) << result.err;
    EXPECT_FALSE(Exists("Konto B.rdh")) << write;
    EXPECT_EQ(TemporaryFilesIn(File("")), 0u) << write;
  }
  EXPECT_GE(failures, 3) << "the seed, the copy and the keys are written";
}

TEST_F(KindTool, SuggestedCommandsAreShellQuoted) {
  const std::string path = File("Konto B & C.rdh");
  const ToolResult created =
      Tool({"create", path, "--new-passphrase-file", PassphraseFile(kNativePassphrase)});
  ASSERT_EQ(created.exitCode, kSuccess) << Describe(created);
  EXPECT_TRUE(Mentions(created.out, "rdhtool set '" + path + "' CountryCode=")) << created.out;
  EXPECT_TRUE(Mentions(created.out, "rdhtool iniletter '" + path + "'\n")) << created.out;
  const ToolResult renewed = ToolWith(kNativePassphrase, {"renew", path, "129"});
  EXPECT_TRUE(Mentions(renewed.out, "rdhtool activate '" + path + "' 143\n")) << renewed.out;
  const std::string quote = File("it's.rdh");
  ASSERT_EQ(Tool({"create", quote, "--new-passphrase-file", PassphraseFile(kNativePassphrase)})
                .exitCode,
            kSuccess);
  const ToolResult quoted = ToolWith(kNativePassphrase, {"renew", quote, "134"});
  EXPECT_TRUE(Mentions(quoted.out, "rdhtool activate '" + File("it") + "'\\''s.rdh' 142"))
      << quoted.out;
}

// With --lang de the questions and prompts are German and "j" means yes.
TEST_F(KindTool, GermanQuestionsTakeJaForYes) {
  const std::string pass = kNativePassphrase;
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<TerminalExchange> script;
    int exitCode;
  } kCases[] = {
      {"erase, j",
       {"erase", "@", "134", "--lang", "de"},
       {{"Passphrase f\xC3\xBCr ", pass},
        {"Schl\xC3\xBCssel 134 (Chiffrierschl\xC3\xBCssel des Benutzers), Nummer 1, Version 1 "
         "(aktiv) l\xC3\xB6schen? Der Schl\xC3\xBCssel geht verloren. [j/N]",
         "j"}},
       kSuccess},
      {"deactivate, ja",
       {"deactivate", "@", "129", "--lang", "de"},
       {{"Passphrase f\xC3\xBCr ", pass}, {"deaktivieren?", "Ja"}},
       kSuccess},
      {"erase, nein",
       {"erase", "@", "129", "--lang", "de"},
       {{"Passphrase f\xC3\xBCr ", pass}, {"[j/N]", "nein"}},
       kFailure},
      {"English: j is no",
       {"erase", "@", "129"},
       {{"Passphrase for ", pass}, {"[y/N]", "j"}},
       kFailure},
      {"passwd in German",
       {"passwd", "@", "--lang", "de"},
       {{"Passphrase f\xC3\xBCr ", pass},
        {"Die alte Passphrase \xC3\xB6" "ffnet sie dann nicht mehr. [j/N]", "j"},
        {"Neue Passphrase: ", "eine neue Passphrase"},
        {"Neue Passphrase wiederholen: ", "eine neue Passphrase"}},
       kSuccess},
  };
  int n = 0;
  for (const auto& c : kCases) {
    const std::string path = MakeNativeFileWithKeys("german-" + std::to_string(++n) + ".rdh");
    std::vector<std::string> arguments = c.arguments;
    for (std::string& argument : arguments) {
      if (argument == "@") argument = path;
    }
    const TerminalResult result = RunToolOnTerminal(arguments, c.script);
    EXPECT_TRUE(result.complete) << c.what << "\n" << result.output;
    EXPECT_EQ(result.exitCode, c.exitCode) << c.what << "\n" << result.output;
  }
}

TEST_F(KindTool, AnEmptyKeyHasNoModulus) {
  const JsonValue info = Info(MakeNativeFile("bare.rdh"), kNativePassphrase, true);
  for (const JsonValue& key : info["keys"].items) {
    EXPECT_EQ(key["modulus"].kind, JsonValue::Kind::Null) << key["keyId"].number;
  }
  const JsonValue withKeys = Info(MakeNativeFileWithKeys("keys.rdh"), kNativePassphrase, true);
  EXPECT_EQ(Key(withKeys, 129)["modulus"].text.size(), 192u);
  EXPECT_EQ(Key(withKeys, 142)["modulus"].kind, JsonValue::Kind::Null);
}

}  // namespace
}  // namespace rdhtool_test
