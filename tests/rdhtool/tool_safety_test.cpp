// What keeps a user from losing keys through the tool: questions before
// destructive changes (answered on a pseudo-terminal), --force without one,
// the backup, create making the keys at once, renew, and files that are no
// key files refused at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "rdhtool/terminal_process.h"
#include "rdhtool/tool_fixture.h"

namespace rdhtool_test {
namespace {

using SafeTool = ToolTest;

// The state a case must leave behind, checked in two parts: whether the file's bytes differ from
// before, and whether a ".bak" lies beside it. None means neither, WithBackup both, and
// WithoutBackup changed bytes with no ".bak".
enum class Change { None, WithBackup, WithoutBackup };

// Filled by position in the case table, so the order of the fields matters. The last field, with
// its empty default, can be left out by the cases that need no preparation.
struct PromptCase {
  const char* what;
  bool withKeys;                       // the file: MakeNativeFileWithKeys or MakeNativeFile
  std::vector<std::string> arguments;  // "@" stands for the file
  // Prompt text paired with the line typed in answer, in the order the questions are expected.
  std::vector<TerminalExchange> script;
  int exitCode;
  Change change;
  // Run before, without a terminal, on the file ("@") with its passphrase.
  std::vector<std::string> prepare = {};
};

// Takes the arguments by value, so the case table keeps its "@" for the later message or run. Only
// an argument that is exactly "@" is replaced, not one that merely contains it.
std::vector<std::string> WithFile(std::vector<std::string> arguments, const std::string& path) {
  for (std::string& argument : arguments) {
    if (argument == "@") argument = path;
  }
  return arguments;
}

// Runs each case on a file of its own, optionally after a prepare command, and compares exit code,
// file bytes, backup and terminal output with the table. Refusals are covered as well as consents:
// an answer of "n" or "no" must fail and leave the file as it was.
TEST_F(SafeTool, DestructiveChangesAskAtTheTerminal) {
  const std::string pass = kNativePassphrase;
  const std::string passFile = PassphraseFile(pass);
  const std::string modulus = TestModulusHex(5);
  const PromptCase kCases[] = {
      {"genkey over a key, answered no",
       true,
       {"genkey", "@", "129", "--passphrase-file", passFile},
       {{"Replace key 129 (user signature key), number 1, version 1 (active) by a new key?", "n"}},
       kFailure,
       Change::None},
      {"genkey over a key names renew",
       true,
       {"genkey", "@", "134", "--passphrase-file", passFile},
       {{"use instead: rdhtool renew", "y"}},
       kSuccess,
       Change::WithBackup},
      {"import over a bank key",
       true,
       {"import", "@", "150", "2", "1", modulus, "--passphrase-file", passFile},
       {{"Replace the bank's key 150 (bank cipher key), number 1, version 1 (inactive)?", "yes"}},
       kSuccess,
       Change::WithBackup},
      {"erase, answered no",
       true,
       {"erase", "@", "134", "--passphrase-file", passFile},
       {{"Erase key 134 (user cipher key), number 1, version 1 (active)? The key is lost.", "no"}},
       kFailure,
       Change::None},
      {"deactivate",
       true,
       {"deactivate", "@", "129", "--passphrase-file", passFile},
       {{"Deactivate key 129 (user signature key), number 1, version 1?", "Y"}},
       kSuccess,
       Change::WithBackup},
      {"passwd asks, then the new passphrase twice, and keeps no backup",
       true,
       {"passwd", "@", "--passphrase-file", passFile},
       {{"The old passphrase will no longer open it. [y/N]", "y"},
        {"New passphrase: ", "brand new pass"},
        {"Repeat the new passphrase: ", "brand new pass"}},
       kSuccess,
       Change::WithoutBackup},
      {"a typo in the repetition asks both again",
       true,
       {"passwd", "@", "--passphrase-file", passFile},
       {{"[y/N]", "y"},
        {"New passphrase: ", "brand new pass"},
        {"Repeat the new passphrase: ", "brand new pas"},
        {"New passphrase: ", "brand new pass"},
        {"Repeat the new passphrase: ", "brand new pass"}},
       kSuccess,
       Change::WithoutBackup},
      {"three differing repetitions change nothing",
       true,
       {"passwd", "@", "--passphrase-file", passFile},
       {{"[y/N]", "y"},
        {"New passphrase: ", "brand new pass"},
        {"Repeat the new passphrase: ", "typo 1"},
        {"New passphrase: ", "brand new pass"},
        {"Repeat the new passphrase: ", "typo 2"},
        {"New passphrase: ", "brand new pass"},
        {"Repeat the new passphrase: ", "typo 3"}},
       kFailure,
       Change::None},
      {"activating the pending key names the key it replaces, answered no",
       true,
       {"activate", "@", "143", "--passphrase-file", passFile},
       {{"Activate key 143 (new user signature key), number 1, version 2 as key 129? It "
         "replaces key 129 (user signature key), number 1, version 1 (active), which is lost.",
         "n"}},
       kFailure,
       Change::None,
       {"renew", "@", "129", "--no-backup"}},
      {"activating the pending key, answered yes",
       true,
       {"activate", "@", "142", "--passphrase-file", passFile},
       {{"It replaces key 134 (user cipher key), number 1, version 1 (active)", "y"}},
       kSuccess,
       Change::WithBackup,
       {"renew", "@", "134", "--no-backup"}},
      {"a wrong typed passphrase is asked again",
       true,
       {"info", "@"},
       {{"Passphrase for", "wrong 1"}, {"Passphrase for", "wrong 2"}, {"Passphrase for", pass}},
       kSuccess,
       Change::None},
      {"three wrong passphrases",
       true,
       {"info", "@"},
       {{"Passphrase for", "wrong 1"},
        {"Passphrase for", "wrong 2"},
        {"Passphrase for", "wrong 3"}},
       kWrongPassphrase,
       Change::None},
      {"the first key binds the typed passphrase: asked again until it matches",
       false,
       {"genkey", "@", "129"},
       {{"Passphrase for", pass},
        {"Repeat the passphrase: ", "a typo"},
        {"Repeat the passphrase: ", pass}},
       kSuccess,
       Change::WithBackup},
      {"the binding passphrase never repeated",
       false,
       {"genkey", "@", "129"},
       {{"Passphrase for", "a typo"},
        {"Repeat the passphrase: ", "what was meant 1"},
        {"Repeat the passphrase: ", "what was meant 2"},
        {"Repeat the passphrase: ", "what was meant 3"}},
       kFailure,
       Change::None},
      {"the first key with the passphrase repeated",
       false,
       {"genkey", "@", "134"},
       {{"Passphrase for", pass}, {"Repeat the passphrase: ", pass}},
       kSuccess,
       Change::WithBackup},
  };
  // The counter gives each case its own name, such as prompt-1.rdh and prompt-2.rdh, so a ".bak"
  // kept by one case cannot satisfy or spoil the check of the next.
  int n = 0;
  for (const PromptCase& c : kCases) {
    const std::string name = "prompt-" + std::to_string(++n) + ".rdh";
    const std::string path = c.withKeys ? MakeNativeFileWithKeys(name) : MakeNativeFile(name);
    // The cases that activate a key need a renew first to fill the pending slot: 143 for key 129,
    // 142 for key 134. They pass --no-backup there, because a ".bak" from this step would be taken
    // for one made by the run under test.
    if (!c.prepare.empty()) {
      const ToolResult prepared = ToolWith(pass, WithFile(c.prepare, path));
      ASSERT_EQ(prepared.exitCode, kSuccess) << c.what << "\n" << Describe(prepared);
    }
    // Read after the preparation, so that only what the run on the terminal does counts as a
    // change.
    const std::string before = ReadFile(name);
    const TerminalResult result = RunToolOnTerminal(WithFile(c.arguments, path), c.script);
    EXPECT_TRUE(result.complete) << c.what << "\n" << result.output;
    EXPECT_EQ(result.exitCode, c.exitCode) << c.what << "\n" << result.output;
    // Compares two truth values, so a case fails both when the file changed against expectation
    // and when an expected change did not happen. It also keeps the raw file bytes out of the
    // failure message.
    EXPECT_EQ(ReadFile(name) != before, c.change != Change::None) << c.what << "\n"
                                                                  << result.output;
    EXPECT_EQ(Exists(name + ".bak"), c.change == Change::WithBackup) << c.what;
    for (const TerminalExchange& exchange : c.script) {
      // Answers such as "y" or "yes" have at most three characters and may appear in the output.
      // The passphrases spelled out in the table are longer, the shortest being six characters as
      // in "typo 1", so the length tells the two apart.
      if (exchange.line.size() > 3) {
        EXPECT_EQ(result.output.find(exchange.line), std::string::npos)
            << c.what << ": a passphrase was echoed";
      }
    }
  }
}

// Runs each command twice on the same file: first without --force, which must end in a usage error
// that names the option and leaves the bytes alone, then with it, which must succeed and change
// them. The changes add up, since the file is not made anew between rounds.
TEST_F(SafeTool, WithoutATerminalDestructiveChangesNeedForce) {
  const std::string path = MakeNativeFileWithKeys("keys.rdh");
  // In an order where each forced change leaves the next one something to do.
  const std::vector<std::vector<std::string>> kRefused = {
      {"deactivate", path, "129"},
      {"genkey", path, "129"},
      {"import", path, "145", "1", "2", TestModulusHex(5)},
      {"erase", path, "134"},
      {"passwd", path, "--new-passphrase-file", PassphraseFile("another passphrase")},
  };
  // A copy for each round, because the passphrase option and later --force are appended to it.
  for (std::vector<std::string> arguments : kRefused) {
    const std::string before = ReadFile("keys.rdh");
    arguments.push_back("--passphrase-file");
    // The native passphrase fits all five commands only because passwd comes last in the list. A
    // command placed after it would need the new passphrase.
    arguments.push_back(PassphraseFile(kNativePassphrase));
    const ToolResult result = Tool(arguments);
    EXPECT_EQ(result.exitCode, kUsage) << Describe(result);
    EXPECT_NE(result.err.find("--force"), std::string::npos) << result.err;
    EXPECT_TRUE(ReadFile("keys.rdh") == before) << arguments[0];
    arguments.push_back("--force");
    const ToolResult forced = Tool(arguments);
    EXPECT_EQ(forced.exitCode, kSuccess) << Describe(forced);
    EXPECT_FALSE(ReadFile("keys.rdh") == before) << arguments[0];
  }
  // Activating a pending key replaces the current one (the file has the
  // passphrase of the passwd above).
  ASSERT_EQ(ToolWith("another passphrase", {"renew", path, "129"}).exitCode, kSuccess);
  // Taken after the renew, which changes the file itself. The refused activate must leave exactly
  // these bytes, and the forced one must not.
  const std::string pending = ReadFile("keys.rdh");
  const ToolResult refused = ToolWith("another passphrase", {"activate", path, "143"});
  EXPECT_EQ(refused.exitCode, kUsage) << Describe(refused);
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  EXPECT_TRUE(ReadFile("keys.rdh") == pending);
  EXPECT_EQ(ToolWith("another passphrase", {"activate", path, "143", "--force"}).exitCode,
            kSuccess);
  EXPECT_FALSE(ReadFile("keys.rdh") == pending);

  // A new passphrase of fewer than 8 characters is taken, with a warning.
  const ToolResult created = Tool(
      {"create", File("short.rdh"), "--no-keys", "--new-passphrase-file", PassphraseFile("abc")});
  // "abc" has 3 characters, below the 8 of the warning, yet the exit code stays that of success.
  EXPECT_EQ(created.exitCode, kSuccess);
  EXPECT_NE(created.err.find("fewer than 8 characters"), std::string::npos) << created.err;
}

// Follows one backup through three runs: set creates it, renew replaces it, and activate with
// --no-backup leaves it untouched. The snapshots must be read just before each change, as they are
// what the backup is compared with.
TEST_F(SafeTool, TheFirstChangeOfARunKeepsABackup) {
  const std::string path = MakeNativeFileWithKeys("keys.rdh");
  // A mode that is neither 0600 nor the 0644 common for new files, so a backup made with either
  // instead of the file's own mode would be noticed.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const std::string first = ReadFile("keys.rdh");
  ASSERT_EQ(ToolWith(kNativePassphrase, {"set", path, "BankCode=11122233", "UserID=u1"}).exitCode,
            kSuccess);
  EXPECT_EQ(ReadFile("keys.rdh.bak"), first);
  struct stat info {};
  ASSERT_EQ(stat(File("keys.rdh.bak").c_str(), &info), 0);
  // st_mode also carries the file type; the mask leaves the permission bits, so a regular file's
  // 0100640 becomes 0640.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // The backup opens as the file did.
  EXPECT_EQ(Info(File("keys.rdh.bak"))["parameters"]["BankCode"].text, "10020030");

  const std::string second = ReadFile("keys.rdh");
  // Besides replacing the backup, this puts a new key in slot 142, which the activate below needs.
  ASSERT_EQ(ToolWith(kNativePassphrase, {"renew", path, "134"}).exitCode, kSuccess);
  EXPECT_EQ(ReadFile("keys.rdh.bak"), second) << "the next run's backup replaces the old one";
  ASSERT_EQ(
      ToolWith(kNativePassphrase, {"activate", path, "142", "--no-backup", "--force"}).exitCode,
      kSuccess);
  // Had --no-backup been ignored, the backup would now hold the state after the renew instead of
  // the one before it.
  EXPECT_EQ(ReadFile("keys.rdh.bak"), second);
  EXPECT_EQ(TemporaryFilesIn(File("")), 0u);

  // An INI file holds its private keys in the clear: its backup keeps its mode.
  const std::string ini = MakeIniFile("keys.ini");
  ASSERT_EQ(chmod(ini.c_str(), 0600), 0);
  const std::string text = ReadFile("keys.ini");
  ASSERT_EQ(Tool({"set", ini, "UserID=changed"}).exitCode, kSuccess);
  EXPECT_EQ(ReadFile("keys.ini.bak"), text);
  ASSERT_EQ(stat(File("keys.ini.bak").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Compares three snapshots of the same file: after create, after renew and after activate.
// Together they show a new key made beside the current one and only then taking its place.
TEST_F(SafeTool, CreateMakesTheUserKeysAndRenewChangesThem) {
  const std::string path = File("new.rdh");
  ASSERT_EQ(
      Tool({"create", path, "--new-passphrase-file", PassphraseFile(kNativePassphrase)}).exitCode,
      kSuccess);
  const JsonValue created = Info(path, kNativePassphrase, true);
  // 129 is the user's signature key and 134 the cipher key; both start as number 1, version 1, and
  // are not yet active.
  for (const int keyId : {129, 134}) {
    EXPECT_EQ(Key(created, keyId)["statusText"].text, "inactive") << keyId;
    EXPECT_EQ(Key(created, keyId)["number"].number, 1);
    EXPECT_EQ(Key(created, keyId)["version"].number, 1);
  }
  // The file is bound to its passphrase from the start.
  EXPECT_EQ(ToolWith("another passphrase", {"info", path}).exitCode, kWrongPassphrase);
  EXPECT_EQ(ToolWith(kNativePassphrase, {"iniletter", path}).exitCode, kSuccess);

  // Needs no --force, unlike the second renew below: slot 143 is still empty, so no key would be
  // lost.
  const ToolResult renewed = ToolWith(kNativePassphrase, {"renew", path, "129"});
  ASSERT_EQ(renewed.exitCode, kSuccess) << Describe(renewed);
  // The output must spell out the follow-up command with this file's path and the pending slot.
  EXPECT_NE(renewed.out.find("activate " + path + " 143"), std::string::npos) << renewed.out;
  const JsonValue pending = Info(path, kNativePassphrase, true);
  EXPECT_EQ(Key(pending, 143)["number"].number, 1);
  // The pending key gets the current version plus one, 1 + 1 = 2, while key 129 keeps version 1
  // and its modulus until the activate.
  EXPECT_EQ(Key(pending, 143)["version"].number, 2);
  EXPECT_EQ(Key(pending, 129)["modulus"].text, Key(created, 129)["modulus"].text);
  EXPECT_NE(Key(pending, 143)["modulus"].text, Key(created, 129)["modulus"].text);
  EXPECT_EQ(Key(pending, 129)["version"].number, 1) << "the current key stays";
  // A second renew would replace the pending key: it asks.
  EXPECT_EQ(ToolWith(kNativePassphrase, {"renew", path, "129"}).exitCode, kUsage);
  ASSERT_EQ(ToolWith(kNativePassphrase, {"activate", path, "143", "--force"}).exitCode, kSuccess);
  const JsonValue changed = Info(path, kNativePassphrase, true);
  // The pending key moves rather than being copied: its modulus and version 2 turn up under 129,
  // and slot 143 is empty again, ready for another renew.
  EXPECT_EQ(Key(changed, 129)["modulus"].text, Key(pending, 143)["modulus"].text);
  EXPECT_EQ(Key(changed, 129)["version"].number, 2);
  EXPECT_EQ(Key(changed, 143)["statusText"].text, "empty");

  // Two different refusals: an INI file does not support renew at all, whereas 150 is a bank key
  // in a file that does, which makes it a usage error.
  EXPECT_EQ(Tool({"renew", MakeIniFile("keys.ini"), "134"}).exitCode, kNotSupported);
  EXPECT_EQ(ToolWith(kNativePassphrase, {"renew", path, "150"}).exitCode, kUsage);

  const std::string bare = File("bare.rdh");
  ASSERT_EQ(Tool({"create", bare, "--no-keys", "--new-passphrase-file",
                  PassphraseFile(kNativePassphrase)})
                .exitCode,
            kSuccess);
  const JsonValue bareInfo = Info(bare);
  for (const JsonValue& key : bareInfo["keys"].items) EXPECT_EQ(key["statusText"].text, "empty");
}

// Covers a FIFO, a directory and a device, and a FIFO as the source of convert, all of which must
// give the same exit code.
TEST_F(SafeTool, OnlyRegularFilesAreOpened) {
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here. A tool
  // that opened it that way would hang instead of failing.
  ASSERT_EQ(mkfifo(File("fifo.rdh").c_str(), 0600), 0);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"info", File("fifo.rdh")},
        {"info", File("")},
        {"info", "/dev/null"},
        {"convert", File("fifo.rdh"), File("copy.rdh")}}) {
    const ToolResult result = Tool(arguments);
    EXPECT_EQ(result.exitCode, kFileUnavailable) << Describe(result);
    // For convert this shows that the source is refused before a target file is created.
    EXPECT_FALSE(Exists("copy.rdh"));
  }
}

// A mistake in the query does not make the command fail: the value still goes to standard output
// and the warning to standard error, so the two are checked apart.
TEST_F(SafeTool, QueryMistakesGetAWarning) {
  const std::string psid = MakePsidFile("HBCIMeier.psd");
  const ToolResult wrongCase =
      ToolWith(kFixturePassphrase, {"get", psid + "?contactindex=1", "UserID"});
  EXPECT_EQ(wrongCase.exitCode, kSuccess) << Describe(wrongCase);
  EXPECT_NE(
      wrongCase.err.find("'contactindex' is not read: names are case-sensitive (ContactIndex)"),
      std::string::npos)
      << wrongCase.err;
  const ToolResult outside =
      ToolWith(kFixturePassphrase, {"get", psid + "?ContactIndex=7", "ContactIndex"});
  // 7 exceeds the 3 contacts, so it is not used, and the answer is 3, as in the next test, where
  // no index is read from the query.
  EXPECT_EQ(outside.out, "3\n");
  EXPECT_NE(outside.err.find("ContactIndex=7 is outside the file's 3 contacts"), std::string::npos)
      << outside.err;
  // The counterpart with a valid index: 2 is taken as given, and the empty error output shows that
  // the warnings appear for mistakes only.
  const ToolResult inside =
      ToolWith(kFixturePassphrase, {"get", psid + "?ContactIndex=2", "ContactIndex"});
  EXPECT_EQ(inside.out, "2\n");
  EXPECT_EQ(inside.err, "");
}

// The tool reads the query as the component does: the lookup stops at the
// first pair that begins with the name, so "ContactIndexX=5" hides the
// ContactIndex after it: the file's current contact is used, without a
// warning about a ContactIndex that nothing reads.
TEST_F(SafeTool, ContactIndexIsReadAsTheComponentReadsIt) {
  const std::string psid = MakePsidFile("HBCIMeier.psd");
  // Three outcomes can be told apart by the number printed: 5 would mean the longer name was taken
  // for the index, 2 that the search went on to the second pair, and 3 that neither value was
  // used.
  const ToolResult hidden = ToolWith(
      kFixturePassphrase, {"get", psid + "?ContactIndexX=5&ContactIndex=2", "ContactIndex"});
  EXPECT_EQ(hidden.exitCode, kSuccess) << Describe(hidden);
  EXPECT_EQ(hidden.out, "3\n");
  EXPECT_EQ(hidden.err, "");
}

}  // namespace
}  // namespace rdhtool_test
