// What the tool leaves behind that could open or expose keys, and what it
// says when a key file is damaged: passwd without a backup under the old
// passphrase, the warnings about private keys that others can read, the byte
// order mark of a passphrase file, and a damaged key told from a wrong
// passphrase.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "rdhtool/terminal_process.h"
#include "rdhtool/tool_fixture.h"

namespace rdhtool_test {
namespace {

using SecretsTool = ToolTest;

constexpr char kNewPassphrase[] = "the new passphrase";

bool Mentions(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// After passwd nothing the tool left opens with the old passphrase: neither
// the file nor the backup that an earlier change kept beside it, which gets
// the new passphrase too. Only --keep-old-copy keeps one under the old
// passphrase, and says so.
TEST_F(SecretsTool, PasswdLeavesNothingThatOpensWithTheOldPassphrase) {
  const std::string path = MakeNativeFileWithKeys("keys.rdh");
  ASSERT_EQ(ToolWith(kNativePassphrase, {"set", path, "UserID=before-passwd"}).exitCode, kSuccess);
  ASSERT_TRUE(Exists("keys.rdh.bak"));
  const ToolResult changed = ToolWith(
      kNativePassphrase,
      {"passwd", path, "--force", "--new-passphrase-file", PassphraseFile(kNewPassphrase)});
  ASSERT_EQ(changed.exitCode, kSuccess) << Describe(changed);
  EXPECT_TRUE(Mentions(changed.err, path + ".bak, the copy an earlier change kept, now opens with "
                                           "the new passphrase too"))
      << changed.err;
  EXPECT_TRUE(Mentions(changed.err, "still opens with the old passphrase")) << changed.err;
  for (const std::string name : {"keys.rdh", "keys.rdh.bak"}) {
    EXPECT_EQ(ToolWith(kNativePassphrase, {"info", File(name)}).exitCode, kWrongPassphrase) << name;
    EXPECT_EQ(ToolWith(kNewPassphrase, {"info", File(name)}).exitCode, kSuccess) << name;
  }
  EXPECT_EQ(Info(File("keys.rdh.bak"), kNewPassphrase)["parameters"]["UserID"].text, "native-user")
      << "the backup keeps its content";
  EXPECT_EQ(TemporaryFilesIn(File("")), 0u);

  // A backup under some older passphrase is left alone, and said to be.
  const ToolResult again = ToolWith(
      kNewPassphrase,
      {"passwd", path, "--force", "--new-passphrase-file", PassphraseFile("a third passphrase")});
  ASSERT_EQ(again.exitCode, kSuccess) << Describe(again);
  EXPECT_EQ(ToolWith("a third passphrase", {"info", File("keys.rdh.bak")}).exitCode, kSuccess);
  ASSERT_EQ(ToolWith("a third passphrase", {"set", path, "UserID=x", "--no-backup"}).exitCode,
            kSuccess);
  ASSERT_EQ(chmod(File("keys.rdh.bak").c_str(), 0600), 0);
  const std::string older = ReadFile("keys.rdh");
  WriteFile("keys.rdh.bak", older);  // opens with the third passphrase only
  const ToolResult fourth =
      ToolWith("a third passphrase", {"passwd", path, "--force", "--keep-old-copy",
                                      "--new-passphrase-file", PassphraseFile("a fourth one")});
  ASSERT_EQ(fourth.exitCode, kSuccess) << Describe(fourth);
  EXPECT_TRUE(Mentions(fourth.err,
                       ".bak keeps the file as it was: it still opens with the old "
                       "passphrase"))
      << fourth.err;
  EXPECT_EQ(ReadFile("keys.rdh.bak"), older) << "asked for by name";
  EXPECT_EQ(ToolWith("a fourth one", {"info", path}).exitCode, kSuccess);
}

TEST_F(SecretsTool, PasswdLeavesAnUnrelatedBackupAlone) {
  const std::string path = MakeNativeFileWithKeys("keys.rdh");
  MakeNativeFileWithKeys("other.rdh", "another file's passphrase");
  WriteFile("keys.rdh.bak", ReadFile("other.rdh"));
  const std::string backup = ReadFile("keys.rdh.bak");
  const ToolResult changed = ToolWith(
      kNativePassphrase,
      {"passwd", path, "--force", "--new-passphrase-file", PassphraseFile(kNewPassphrase)});
  ASSERT_EQ(changed.exitCode, kSuccess) << Describe(changed);
  EXPECT_TRUE(Mentions(changed.err, "does not open with the old passphrase; it was left as it is"))
      << changed.err;
  EXPECT_EQ(ReadFile("keys.rdh.bak"), backup);
}

// info warns about private keys others can read, with the command that
// stops it; convert from an INI file says the source still holds them.
TEST_F(SecretsTool, PrivateKeysThatOthersCanReadAreNamed) {
  const std::string native = MakeNativeFileWithKeys("Konto B & C.rdh");
  const std::string ini = MakeIniFile("keys.ini");
  const std::string bare = MakeIniFile("bare.ini", "[RDH]\nBankCode=10020030\n");
  const std::string quotedNative = "'" + native + "'";
  const struct {
    const char* what;
    std::string path;
    mode_t mode;
    std::vector<std::string> warnings;  // empty: no warning at all
  } kCases[] = {
      {"native, private", native, 0600, {}},
      {"native, readable by the group", native, 0640, {"chmod 600 " + quotedNative}},
      {"INI with keys, private", ini, 0600, {"private keys are stored in the clear", "convert"}},
      {"INI with keys, readable by all",
       ini,
       0644,
       {"private keys are stored in the clear", "chmod 600 " + ini}},
      {"INI without keys, private", bare, 0600, {}},
      {"INI without keys, readable by all", bare, 0666, {"chmod 600 " + bare}},
  };
  for (const auto& c : kCases) {
    ASSERT_EQ(chmod(c.path.c_str(), c.mode), 0) << c.what;
    const ToolResult info = ToolWith(kNativePassphrase, {"info", c.path});
    ASSERT_EQ(info.exitCode, kSuccess) << c.what << "\n" << Describe(info);
    if (c.warnings.empty()) {
      EXPECT_EQ(info.err, "") << c.what;
    }
    for (const std::string& warning : c.warnings) {
      EXPECT_TRUE(Mentions(info.err, warning)) << c.what << "\n" << info.err;
    }
  }

  ASSERT_EQ(Tool({"set", ini, "UserID=changed"}).exitCode, kSuccess);  // keeps keys.ini.bak
  const ToolResult converted = Tool(
      {"convert", ini, File("copy.rdh"), "--new-passphrase-file", PassphraseFile(kNewPassphrase)});
  ASSERT_EQ(converted.exitCode, kSuccess) << Describe(converted);
  EXPECT_TRUE(Mentions(converted.err, ini +
                                          " still holds the private keys in the clear, and so "
                                          "does " +
                                          ini + ".bak"))
      << converted.err;
  EXPECT_TRUE(Mentions(converted.err, "shred -u " + ini + "; shred -u " + ini + ".bak"))
      << converted.err;
  const ToolResult withoutKeys = Tool(
      {"convert", bare, File("bare.rdh"), "--new-passphrase-file", PassphraseFile(kNewPassphrase)});
  ASSERT_EQ(withoutKeys.exitCode, kSuccess) << Describe(withoutKeys);
  EXPECT_FALSE(Mentions(withoutKeys.err, "in the clear")) << withoutKeys.err;
}

// The byte order mark an editor writes at the start of a file is no part of
// the passphrase, from whichever source it comes: the file opens, and a new
// file made with it opens with the passphrase without the mark.
TEST_F(SecretsTool, AByteOrderMarkIsNoPartOfThePassphrase) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string path = MakeNativeFileWithKeys("keys.rdh");
  const std::string line = bom + kNativePassphrase + "\r\n";
  WriteFile("bom.txt", line);
  const struct {
    const char* what;
    std::vector<std::string> options;
    ToolInput input;
  } kSources[] = {
      {"file", {"--passphrase-file", File("bom.txt")}, {}},
      {"descriptor", {"--passphrase-fd", "3"}, {3, line, {}}},
      {"environment",
       {"--passphrase-env", "RDH_PASS"},
       {-1, "", {{"RDH_PASS", bom + kNativePassphrase}}}},
      {"standard input", {"--passphrase-file", "-"}, {0, line, {}}},
  };
  for (const auto& source : kSources) {
    std::vector<std::string> arguments = {"info", path};
    arguments.insert(arguments.end(), source.options.begin(), source.options.end());
    const ToolResult opened = Tool(arguments, source.input);
    EXPECT_EQ(opened.exitCode, kSuccess) << source.what << "\n" << Describe(opened);

    // The same source for a new passphrase.
    const std::string made = File(std::string("made-") + source.what + ".rdh");
    arguments = {"create", made};
    for (const std::string& option : source.options) {
      arguments.push_back(option.rfind("--", 0) == 0 ? "--new-" + option.substr(2) : option);
    }
    const ToolResult created = Tool(arguments, source.input);
    ASSERT_EQ(created.exitCode, kSuccess) << source.what << "\n" << Describe(created);
    EXPECT_EQ(ToolWith(kNativePassphrase, {"info", made}).exitCode, kSuccess) << source.what;
  }

  const TerminalResult typed =
      RunToolOnTerminal({"info", path}, {{"Passphrase for", bom + kNativePassphrase}});
  EXPECT_TRUE(typed.complete) << typed.output;
  EXPECT_EQ(typed.exitCode, kSuccess) << typed.output;
}

// A damaged user key with the right passphrase is a damaged file (exit
// code 5), not a wrong passphrase (4): the user would conclude it forgotten.
TEST_F(SecretsTool, ADamagedKeyIsNoWrongPassphrase) {
  const std::string path = MakeNativeFileWithKeys("keys.rdh");
  const std::string good = ReadFile("keys.rdh");
  constexpr std::size_t kCipherKeySlot = 1358;  // key 134
  const struct {
    const char* what;
    std::size_t offset;
  } kDamages[] = {
      {"134's modulus", kCipherKeySlot + 8 + 30},
      {"134's encrypted exponent", kCipherKeySlot + 104 + 50},
  };
  for (const auto& damage : kDamages) {
    std::string bytes = good;
    bytes[damage.offset] = static_cast<char>(bytes[damage.offset] ^ 0x04);
    WriteFile("keys.rdh", bytes);
    const ToolResult right = ToolWith(kNativePassphrase, {"info", path, "--json"});
    EXPECT_EQ(right.exitCode, kDamagedFile) << damage.what << "\n" << Describe(right);
    EXPECT_TRUE(Mentions(right.err, "is damaged")) << right.err;
    EXPECT_EQ(ToolWith("not the passphrase", {"info", path}).exitCode, kWrongPassphrase)
        << damage.what;
  }
}

// check tries every user key and shows the bank keys' INI-letter hash
// values; the fixture's bank keys are the user's own, so each hash is the one
// of the user's INI letter for the same modulus.
TEST_F(SecretsTool, CheckTriesEveryUserKeyAndShowsTheBankKeysHashes) {
  const std::string path = MakeNativeFileWithKeys("keys.rdh");
  ASSERT_EQ(ToolWith(kNativePassphrase, {"renew", path, "129"}).exitCode, kSuccess);
  ASSERT_EQ(ToolWith(kNativePassphrase, {"renew", path, "134"}).exitCode, kSuccess);
  const std::string good = ReadFile("keys.rdh");
  const JsonValue letter =
      ParseJson(ToolWith(kNativePassphrase, {"iniletter", path, "--json"}).out);

  const ToolResult checked = ToolWith(kNativePassphrase, {"check", path, "--json"});
  ASSERT_EQ(checked.exitCode, kSuccess) << Describe(checked);
  const JsonValue answer = ParseJson(checked.out);
  ASSERT_EQ(answer["userKeys"].items.size(), 4u);
  for (const JsonValue& key : answer["userKeys"].items) {
    EXPECT_EQ(key["result"].text, "works") << key["keyId"].number;
  }
  EXPECT_EQ(answer["bankKeys"][0]["hash"].text, letter["keys"][0]["hash"].text) << "145 is 129's";
  EXPECT_EQ(answer["bankKeys"][1]["hash"].text, letter["keys"][1]["hash"].text) << "150 is 134's";
  EXPECT_EQ(ReadFile("keys.rdh"), good) << "the trials leave the file as it was";
  EXPECT_EQ(TemporaryFilesIn(File("")), 0u);

  // One changed byte in each user key's encrypted exponent but 134's, which
  // would keep the file from opening: check names the key, exit code 5.
  const struct {
    int keyId;
    std::size_t slot;
  } kDamaged[] = {{129, 1158}, {143, 1558}, {142, 1758}};
  for (const auto& damaged : kDamaged) {
    std::string bytes = good;
    bytes[damaged.slot + 104 + 60] = static_cast<char>(bytes[damaged.slot + 104 + 60] ^ 0x20);
    WriteFile("keys.rdh", bytes);
    const ToolResult result = ToolWith(kNativePassphrase, {"check", path, "--json"});
    EXPECT_EQ(result.exitCode, kDamagedFile) << damaged.keyId << "\n" << Describe(result);
    const JsonValue keys = ParseJson(result.out);
    for (const JsonValue& key : keys["userKeys"].items) {
      EXPECT_EQ(key["result"].text, key["keyId"].number == damaged.keyId ? "damaged" : "works")
          << damaged.keyId << ": " << key["keyId"].number;
    }
    EXPECT_TRUE(Mentions(result.err, "key " + std::to_string(damaged.keyId) + " (")) << result.err;
    EXPECT_EQ(ReadFile("keys.rdh"), bytes);
    EXPECT_EQ(TemporaryFilesIn(File("")), 0u);
  }

  // A changed byte in a bank key changes its hash value.
  std::string bytes = good;
  bytes[1958 + 8 + 40] = static_cast<char>(bytes[1958 + 8 + 40] ^ 0x01);
  WriteFile("keys.rdh", bytes);
  const ToolResult changedBank = ToolWith(kNativePassphrase, {"check", path, "--json"});
  ASSERT_EQ(changedBank.exitCode, kSuccess) << Describe(changedBank);
  EXPECT_NE(ParseJson(changedBank.out)["bankKeys"][0]["hash"].text, letter["keys"][0]["hash"].text);
  const ToolResult text = ToolWith(kNativePassphrase, {"check", path});
  EXPECT_TRUE(Mentions(text.out, "compare the hash values with the bank's INI letter")) << text.out;
}

}  // namespace
}  // namespace rdhtool_test
