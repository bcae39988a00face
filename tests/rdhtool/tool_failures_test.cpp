// How rdhtool fails: one line with the operation, the HRESULT and the
// component's text, and an exit code per class. Also where passphrases come
// from, the help texts and the demo.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "fixtures/scratch_file.h"
#include "platform/file.h"
#include "rdhtool/tool_fixture.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;

namespace rdhtool_test {
namespace {

using FailingTool = ToolTest;
using PassphraseSources = ToolTest;
using ToolCommandLine = ToolTest;
using Demo = ToolTest;

// 40 hex digits, the length sign accepts. The malformed digest in the table below, 39 zeros and a
// G, has this length too, so it can fail only for its G.
constexpr char kDigest[] = "0123456789ABCDEF0123456789ABCDEF01234567";
// Message 10, as UTF-8 (its umlauts show that UTF-16 became UTF-8).
constexpr char kWrongPassphraseStart[] =
    "Ein Zugriff auf die Sicherheitsdatei ist mit der eingegebenen Passphrase nicht "
    "m\xC3\xB6glich.";

// Counts line ends, so a last line without one is not counted, and a result of 1 means exactly one
// '\n' in the text.
std::size_t Lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// One command line that must fail, with the exit code and, where the component reported the
// failure, the HRESULT that its message must contain.
struct FailureCase {
  const char* what;
  std::vector<std::string> arguments;  // "@" stands for the file of the case
  int exitCode;
  const char* hresult;  // in the error line, or "" for the tool's own failures
};

// The key files are made first because the table below takes their paths, and several cases share
// one file. What differs between such cases is the command, the passphrase source or an argument.
TEST_F(FailingTool, EachClassHasItsExitCodeAndOneLine) {
  const std::string native = MakeNativeFileWithKeys("keys.rdh");
  // Neither text is a key file in a known layout: one has no structure at all, the other opens a
  // section header and never closes it.
  WriteFile("garbage.rdh", std::string(100, 'x'));
  WriteFile("bad-ini.rdh", "[RDH\nStatus=1\n");
  std::string truncated = ReadFile("keys.rdh");
  // resize only cuts when the file is longer than 1000 bytes; a shorter one would be padded with
  // zero bytes instead, so the native file has to stay above that size for this case to mean
  // truncated.
  truncated.resize(1000);
  WriteFile("short.rdh", truncated);
  const std::string empty = MakeNativeFile("empty.rdh");
  const std::string psidWithoutUser = MakePsidFile("psid.dat");
  // Key 129 with one digit of its d changed: no RSA key, signing fails.
  std::string damagedText = IniKeyFileText();
  std::string damagedD = TestExponentHex(0);
  // Picks a digit that surely differs from the present one: a 0 becomes 1 and anything else
  // becomes 0. The text stays valid hex of the same length, so the damage is in the number and not
  // in the file's form.
  damagedD[100] = damagedD[100] == '0' ? '1' : '0';
  // The damaged text is as long as the one it replaces, so the rest of the file stays as it was.
  // If the exponent were not found, replace would throw and the test would stop here.
  damagedText.replace(damagedText.find(TestExponentHex(0)), damagedD.size(), damagedD);
  const std::string damagedKey = MakeIniFile("damaged.ini", damagedText);

  // The whole table is built before the first run, so the passphrase files it names must exist
  // side by side. The HRESULT alone doesn't decide the exit code: 0x80004005 appears with a wrong
  // passphrase, a damaged file, a usage error and a plain failure. The three moduli fail for
  // different reasons: 191 F's and an E are 192 digits, 768 bits, but even; FF has 8 bits; 194 F's
  // are odd but have 776 bits.
  const FailureCase kCases[] = {
      {"missing file", {"info", File("missing.rdh")}, kFileUnavailable, "0x80070002"},
      {"wrong passphrase",
       {"info", native, "--passphrase-file", PassphraseFile("wrong")},
       kWrongPassphrase,
       "0x80004005"},
      {"no layout", {"info", File("garbage.rdh")}, kDamagedFile, "0x80004005"},
      {"no layout either", {"info", File("bad-ini.rdh")}, kDamagedFile, "0x80004005"},
      {"truncated native file",
       {"info", File("short.rdh"), "--passphrase-file", PassphraseFile(kNativePassphrase)},
       kDamagedFile,
       "0x8007001E"},
      {"read-only layout",
       {"erase", MakeBinaryFile("keys.bin"), "129", "--passphrase-file",
        PassphraseFile(kFixturePassphrase)},
       kNotSupported,
       "0x80004001"},
      {"PSID without user name",
       {"info", psidWithoutUser, "--passphrase-file", PassphraseFile(kFixturePassphrase)},
       kUsage,
       "0x80004005"},
      {"digest of the wrong length",
       {"sign", native, "0123", "--passphrase-file", PassphraseFile(kNativePassphrase)},
       kUsage,
       "0x80070057"},
      {"damaged signature key", {"sign", damagedKey, kDigest}, kDamagedFile, "0x80004005"},
      {"no signature key",
       {"sign", empty, kDigest, "--passphrase-file", PassphraseFile(kNativePassphrase)},
       kFailure,
       "0x80004005"},
      {"deactivate an empty key",
       {"deactivate", native, "142", "--passphrase-file", PassphraseFile(kNativePassphrase)},
       kFailure,
       ""},
      {"a folder as key file", {"info", File("")}, kFileUnavailable, ""},
      {"create into a missing folder",
       {"create", File("nowhere/new.rdh"), "--new-passphrase-file",
        PassphraseFile(kNativePassphrase)},
       kFileUnavailable,
       ""},
      {"a path longer than the component keeps",
       {"create", File(std::string(250, 'x') + ".rdh"), "--new-passphrase-file",
        PassphraseFile(kNativePassphrase)},
       kUsage,
       ""},
      {"an even modulus",
       {"import", native, "150", "1", "1", std::string(191, 'F') + "E", "--force",
        "--passphrase-file", PassphraseFile(kNativePassphrase)},
       kUsage,
       ""},
      {"a modulus of 8 bits",
       {"import", native, "150", "1", "1", "FF", "--force", "--passphrase-file",
        PassphraseFile(kNativePassphrase)},
       kUsage,
       ""},
      {"a modulus of 776 bits",
       {"import", native, "150", "1", "1", std::string(194, 'F'), "--force", "--passphrase-file",
        PassphraseFile(kNativePassphrase)},
       kUsage,
       ""},
      {"iniletter without a signature key",
       {"iniletter", empty, "--passphrase-file", PassphraseFile(kNativePassphrase)},
       kFailure,
       ""},
      {"renew of an empty key",
       {"renew", empty, "134", "--passphrase-file", PassphraseFile(kNativePassphrase)},
       kFailure,
       ""},
      {"no passphrase and no terminal", {"info", native}, kUsage, ""},
      {"unknown option", {"info", native, "--verbose"}, kUsage, ""},
      {"option of another command", {"info", native, "--keep"}, kUsage, ""},
      {"missing argument", {"sign", native}, kUsage, ""},
      {"unknown command", {"frobnicate"}, kUsage, ""},
      {"digest not hex", {"sign", native, std::string(39, '0') + "G"}, kUsage, ""},
  };
  for (const FailureCase& c : kCases) {
    const ToolResult result = Tool(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.what << "\n" << Describe(result);
    // Exactly one line end, so a component text that spans several lines has to be joined before
    // it is printed.
    EXPECT_EQ(Lines(result.err), 1u) << c.what << "\n" << result.err;
    // rfind with position 0 can match only at the start, which makes this a test for a prefix.
    EXPECT_EQ(result.err.rfind("rdhtool", 0), 0u) << c.what << "\n" << result.err;
    // An empty hresult skips the check; find would report an empty text as present in any message
    // and so prove nothing.
    if (*c.hresult != '\0') {
      EXPECT_NE(result.err.find(c.hresult), std::string::npos) << c.what << "\n" << result.err;
    }
    // None of these runs asks for --json, so standard output must stay empty and the message goes
    // to standard error alone.
    EXPECT_EQ(result.out, "") << c.what;
  }
}

// A failure reads as an English sentence with the component's German text as
// the detail; German first on request; under --json also as an object on
// standard output.
TEST_F(FailingTool, MessagesAreEnglishWithTheGermanTextAsDetail) {
  const std::string native = MakeNativeFileWithKeys("keys.rdh");
  // The wrong passphrase is a word that the messages themselves don't use; otherwise the search
  // for it below would hit the message and not a leaked passphrase.
  const std::string wrong = PassphraseFile("falsch");
  const ToolResult english = Tool({"info", native, "--passphrase-file", wrong});
  ASSERT_EQ(english.exitCode, kWrongPassphrase);
  // The sentence must open the line and be followed by " [", where the detail begins. The
  // operation and the German text are then looked for anywhere in the line, since they belong to
  // that detail.
  EXPECT_EQ(english.err.rfind(
                "rdhtool info: the passphrase is wrong for the key file " + native + " [", 0),
            0u)
      << english.err;
  EXPECT_NE(english.err.find("Authenticate failed with 0x80004005 (E_FAIL): " +
                             std::string(kWrongPassphraseStart)),
            std::string::npos)
      << english.err;
  EXPECT_EQ(english.err.find("falsch"), std::string::npos) << "the passphrase is never shown";
  // A carriage return would not count as a line in the other tests, so it is looked for separately
  // here.
  EXPECT_EQ(english.err.find('\r'), std::string::npos);
  EXPECT_EQ(english.err.back(), '\n');

  // The option --lang de and a German LANG must lead to the same form of message. Both runs are
  // finished before the first check, as the loop goes over a list of results.
  ToolInput german;
  german.environment["LANG"] = "de_DE.UTF-8";
  for (const ToolResult& result :
       {Tool({"info", native, "--passphrase-file", wrong, "--lang", "de"}),
        Tool({"info", native, "--passphrase-file", wrong}, german)}) {
    EXPECT_EQ(result.exitCode, kWrongPassphrase);
    EXPECT_EQ(result.err.rfind("rdhtool info: Authenticate failed with 0x80004005 (E_FAIL): " +
                                   std::string(kWrongPassphraseStart),
                               0),
              0u)
        << result.err;
    // The roles are swapped: the component's text now opens the line and the English sentence
    // stands in the brackets.
    EXPECT_NE(result.err.find("[the passphrase is wrong"), std::string::npos) << result.err;
  }

  // The missing file's text speaks of no diskette and no dialog.
  const ToolResult missing = Tool({"info", File("missing.rdh")});
  EXPECT_NE(missing.err.find("the key file " + File("missing.rdh") + " was not found"),
            std::string::npos)
      << missing.err;
  EXPECT_NE(missing.err.find("Die Sicherheitsdatei wurde nicht gefunden."), std::string::npos)
      << missing.err;
  // These searches heed upper and lower case, so they rule out just the spellings given.
  EXPECT_EQ(missing.err.find("diskette"), std::string::npos) << missing.err;
  EXPECT_EQ(missing.err.find("Details"), std::string::npos) << missing.err;

  const ToolResult json = Tool({"info", native, "--passphrase-file", wrong, "--json"});
  ASSERT_EQ(json.exitCode, kWrongPassphrase);
  // ParseJson throws on text after the value, so this line also shows that standard output holds
  // one JSON value and no further message.
  const JsonValue error = ParseJson(json.out);
  EXPECT_EQ(error["error"].text, "wrong-passphrase");
  // The number is a double, which holds small whole numbers exactly, so comparing it for equality
  // with an exit code is sound.
  EXPECT_EQ(error["exit"].number, kWrongPassphrase);
  EXPECT_EQ(error["message"].text, "the passphrase is wrong for the key file " + native);
  EXPECT_NE(error["detail"].text.find(kWrongPassphraseStart), std::string::npos);
  // The same short digest as in the table above, with a correct passphrase, so a failure reported
  // by the component while signing reaches the JSON output too.
  const ToolResult usage = Tool(
      {"sign", native, "0123", "--json", "--passphrase-file", PassphraseFile(kNativePassphrase)});
  EXPECT_EQ(ParseJson(usage.out)["exit"].number, kUsage) << usage.out;
  // A folder as key file is refused without an HRESULT in the table above, so there is no
  // component text to quote here.
  const ToolResult own = Tool({"info", File(""), "--json"});
  EXPECT_EQ(ParseJson(own.out)["error"].text, "file-unavailable") << own.out;
  // The member must be present with the value null: if it were left out, the lookup would throw
  // instead of giving a Null kind.
  EXPECT_EQ(ParseJson(own.out)["detail"].kind, JsonValue::Kind::Null) << own.out;
}

TEST_F(FailingTool, FileHeldByAnotherOpenerIsUnavailable) {
  const std::string native = MakeNativeFileWithKeys("held.rdh");
  // The handle has to live until the tool has finished, so it is a named local; a discarded result
  // would be destroyed before the run.
  const platform::OpenFile held = fixture::OpenExclusive(native);
  // The right passphrase is supplied, which leaves the open handle as the reason for the failure.
  const ToolResult result = ToolWith(kNativePassphrase, {"info", native});
  EXPECT_EQ(result.exitCode, kFileUnavailable) << Describe(result);
}

TEST_F(PassphraseSources, FileDescriptorAndEnvironment) {
  const std::string native = MakeNativeFileWithKeys("keys.rdh");
  EXPECT_EQ(Tool({"info", native, "--passphrase-file", PassphraseFile(kNativePassphrase)}).exitCode,
            kSuccess);
  // A Windows line end is not part of the passphrase.
  WriteFile("crlf.txt", std::string(kNativePassphrase) + "\r\nsecond line\n");
  EXPECT_EQ(Tool({"info", native, "--passphrase-file", File("crlf.txt")}).exitCode, kSuccess);
  // The braces fill a ToolInput by position: the descriptor, the text to be read from it, and the
  // environment. The text is tried with a line end here and without one next, and both must give
  // the same passphrase.
  EXPECT_EQ(
      Tool({"info", native, "--passphrase-fd", "3"}, {3, std::string(kNativePassphrase) + "\n", {}})
          .exitCode,
      kSuccess);
  EXPECT_EQ(Tool({"info", native, "--passphrase-fd", "3"}, {3, kNativePassphrase, {}}).exitCode,
            kSuccess);
  // -1 stands where the other calls name a descriptor, as this run takes its passphrase from the
  // environment.
  EXPECT_EQ(Tool({"info", native, "--passphrase-env", "RDH_PASS"},
                 {-1, "", {{"RDH_PASS", kNativePassphrase}}})
                .exitCode,
            kSuccess);

  // Only the options differ between these cases; the command and the key file are the same, and
  // the file is a good one.
  struct Refused {
    const char* what;
    std::vector<std::string> options;
  };
  // The comma expression in the empty file case first writes the file, drops that result, and then
  // yields its path. In the case of two sources each option is well formed by itself, and the
  // combination is what gets refused.
  const Refused kRefused[] = {
      {"missing file", {"--passphrase-file", File("none.txt")}},
      {"empty file", {"--passphrase-file", (WriteFile("empty.txt", ""), File("empty.txt"))}},
      {"closed descriptor", {"--passphrase-fd", "9"}},
      {"descriptor not a number", {"--passphrase-fd", "three"}},
      {"unset variable", {"--passphrase-env", "RDHTOOL_TEST_UNSET"}},
      {"two sources", {"--passphrase-fd", "0", "--passphrase-env", "HOME"}},
      {"too long", {"--passphrase-file", PassphraseFile(std::string(257, 'p'))}},
  };
  for (const Refused& refused : kRefused) {
    std::vector<std::string> arguments = {"info", native};
    arguments.insert(arguments.end(), refused.options.begin(), refused.options.end());
    // kUsage rather than kWrongPassphrase shows that the tool found no usable passphrase, instead
    // of trying an empty or shortened one on the key file.
    EXPECT_EQ(Tool(arguments).exitCode, kUsage) << refused.what;
  }
}

TEST_F(PassphraseSources, NewPassphrasesAreChecked) {
  const std::string path = File("new.rdh");
  // The bytes E2 82 AC are the euro sign, U+20AC, in UTF-8, well above the last ISO 8859-1
  // character, U+00FF.
  const char* kBad[] = {"", "euro \xE2\x82\xAC"};  // empty; a character outside ISO 8859-1
  for (const char* passphrase : kBad) {
    EXPECT_EQ(Tool({"create", path, "--new-passphrase-file", PassphraseFile(passphrase)}).exitCode,
              kUsage);
    // The passphrase has to be checked before the file is made, or a refused create would leave a
    // key file behind.
    EXPECT_FALSE(Exists("new.rdh"));
  }
  // create takes only a new passphrase; passwd needs both.
  EXPECT_EQ(Tool({"create", path, "--passphrase-file", PassphraseFile("x")}).exitCode, kUsage);
  // The same path as in the refused attempts, which works as a first creation because none of them
  // left a file.
  EXPECT_EQ(Tool({"create", path, "--new-passphrase-fd", "3"}, {3, "fd pass\n", {}}).exitCode,
            kSuccess);
  // Opening the file with the bare text shows that create had dropped the line end from what it
  // read.
  EXPECT_EQ(ToolWith("fd pass", {"info", path}).exitCode, kSuccess);
  // Only the old passphrase is given, and with no source for the new one the command is refused as
  // a usage error.
  EXPECT_EQ(Tool({"passwd", path, "--passphrase-file", PassphraseFile("fd pass")}).exitCode,
            kUsage);
}

TEST_F(ToolCommandLine, HelpForTheToolAndEveryCommand) {
  const ToolResult help = Tool({"--help"});
  ASSERT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("Exit codes"), std::string::npos);
  for (const char* command :
       {"create", "info", "iniletter", "set", "get", "genkey", "import", "activate", "deactivate",
        "erase", "passwd", "sign", "verify", "encrypt", "decrypt", "convert", "demo"}) {
    // The two blanks in front and the one behind tie the match to an entry in the command list, so
    // a longer word that contains set or get doesn't count.
    EXPECT_NE(help.out.find(std::string("  ") + command + " "), std::string::npos) << command;
    const ToolResult commandHelp = Tool({command, "--help"});
    EXPECT_EQ(commandHelp.exitCode, 0) << command;
    // The usage line has to be the very first text, with nothing printed ahead of it.
    EXPECT_EQ(commandHelp.out.rfind(std::string("Usage: rdhtool ") + command, 0), 0u)
        << commandHelp.out;
  }
  const ToolResult version = Tool({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("rdhtool ", 0), 0u);
  // Running without arguments is an error, unlike --help, which ends with 0.
  EXPECT_EQ(Tool({}).exitCode, kUsage);
}

TEST_F(Demo, RunsToCompletionAndRemovesItsDirectory) {
  const ToolResult demo = Tool({"demo"});
  ASSERT_EQ(demo.exitCode, 0) << Describe(demo);
  EXPECT_NE(demo.out.find("steps succeeded"), std::string::npos) << demo.out;
  // Checked besides the exit code, so that a step marked as failed can't hide behind a successful
  // end.
  EXPECT_EQ(demo.out.find("FAILED"), std::string::npos);
  EXPECT_EQ(demo.out.find("passphrase 1"), std::string::npos)
      << "the demo passphrases are never shown";
  EXPECT_EQ(demo.out.find("demo bank passphrase"), std::string::npos);
  // 11 is the length of "Directory: ", and the path runs from there to the next blank. The label,
  // this number and the blank after the path in the demo's output must change together, or the
  // check below looks at some other path.
  const std::size_t start = demo.out.find("Directory: ") + 11;
  const std::string directory = demo.out.substr(start, demo.out.find(' ', start) - start);
  struct stat info {};
  // stat returns 0 for an existing path, so any other result means that the directory is gone.
  EXPECT_NE(stat(directory.c_str(), &info), 0) << directory << " still exists";
}

TEST_F(Demo, KeepsTheKeyFilesInTheGivenDirectory) {
  const ToolResult demo = Tool({"demo", File("demo")});
  ASSERT_EQ(demo.exitCode, 0) << Describe(demo);
  for (const char* name : {"demo/user.rdh", "demo/bank.rdh", "demo/user-copy.rdh"}) {
    // substr also accepts a file shorter than 8 bytes, so an empty or cut file shows up as a
    // failed comparison and not as an exception.
    EXPECT_EQ(ReadFile(name).substr(0, 8), "VMRDH210") << name;
  }
  // The second run repeats the first with the same arguments; only the files left by the first one
  // make it fail.
  EXPECT_EQ(Tool({"demo", File("demo")}).exitCode, kUsage) << "the directory is no longer empty";
  // rmdir removes only an empty directory, so the files must go first. A further file written by
  // the demo would have to be added here, or the directory would stay, and quietly, since the
  // result of rmdir is not looked at.
  for (const char* name : {"demo/user.rdh", "demo/bank.rdh", "demo/user-copy.rdh"}) {
    std::remove(File(name).c_str());
  }
  rmdir(File("demo").c_str());
}

}  // namespace
}  // namespace rdhtool_test
