// rdhtool on native key files it made itself: every command, the text and
// the JSON answers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rdhtool/tool_fixture.h"

namespace rdhtool_test {
namespace {

using NativeTool = ToolTest;

// Runs the tool's commands on key files made afresh in each test and judges them by exit code,
// text output and parsed JSON. A change made by one command is usually checked through a later
// one, often info, so that the stored file is tested and not just the answer of the command. Steps
// within a test build on each other, so their order matters: a key is generated before it is
// activated, and activated before it is deactivated. ASSERT guards steps that later ones need,
// while EXPECT lets the rest go on. The digest has 40 hex digits, which is 20 bytes.
constexpr char kDigest[] = "0123456789ABCDEF0123456789ABCDEF01234567";
// 32 hex digits, 16 bytes, all of them different, so a lost or swapped byte shows in the
// comparison.
constexpr char kSessionKey[] = "00112233445566778899AABBCCDDEEFF";

TEST_F(NativeTool, CreateMakesAnEmptyNativeFileAndCleansUp) {
  const std::string path = MakeNativeFile("new.rdh");
  const std::string bytes = ReadFile("new.rdh");
  // A new file already has its full size, although its key slots are still empty.
  ASSERT_EQ(bytes.size(), 2358u);
  EXPECT_EQ(bytes.substr(0, 8), "VMRDH210");

  const JsonValue info = Info(path);
  EXPECT_EQ(info["layout"].text, "native");
  EXPECT_EQ(info["parameters"]["Status"].text, "0");
  EXPECT_EQ(info["parameters"]["BankCode"].text, "");
  EXPECT_EQ(info["parameters"]["SecurityProcedureCode"].text, "RDH");
  // The expected value is the path given to create, so it differs with the test's folder.
  EXPECT_EQ(info["parameters"]["SecurityMediaID"].text, path);
  // The count is asserted first, because the loop below would pass on an empty list without
  // checking anything.
  ASSERT_EQ(info["keys"].items.size(), 6u);
  for (const JsonValue& key : info["keys"].items) {
    EXPECT_EQ(key["statusText"].text, "empty");
    // An empty slot answers with JSON null, not with an empty string.
    EXPECT_EQ(key["fingerprint"].kind, JsonValue::Kind::Null);
  }
  EXPECT_EQ(info["contacts"].items.size(), 0u);

  // An existing file is never overwritten; a name without .rd* is refused.
  const std::string passphrase = PassphraseFile("x");
  EXPECT_EQ(Tool({"create", path, "--new-passphrase-file", passphrase}).exitCode, kFailure);
  // The exit code alone would not show that the refused create left the old content alone, so the
  // bytes are compared too.
  EXPECT_EQ(ReadFile("new.rdh"), bytes);
  // A bad name is a usage error, while an existing target is a failure; scripts can tell the two
  // apart.
  EXPECT_EQ(Tool({"create", File("new.key"), "--new-passphrase-file", passphrase}).exitCode,
            kUsage);
  EXPECT_FALSE(Exists("new.key"));
}

// create goes through a temporary INI key file and a temporary native file
// in the target's folder; neither is left behind, and nothing goes to TMPDIR.
TEST_F(NativeTool, CreateLeavesNoTemporaryFile) {
  // This folder becomes the child's TMPDIR and has to stay empty until the rmdir below.
  ASSERT_EQ(mkdir(File("tmp").c_str(), 0700), 0);
  ToolInput input;
  input.environment["TMPDIR"] = File("tmp");
  const std::string passphrase = PassphraseFile("x");
  const ToolResult created =
      Tool({"create", File("made.rdh"), "--new-passphrase-file", passphrase}, input);
  ASSERT_EQ(created.exitCode, 0) << Describe(created);
  // The target's folder does not exist, so this run covers the failing path; the message has to
  // name the folder.
  const ToolResult failed =
      Tool({"create", File("no-such-dir/made.rdh"), "--new-passphrase-file", passphrase}, input);
  EXPECT_EQ(failed.exitCode, kFileUnavailable) << Describe(failed);
  EXPECT_NE(failed.err.find("no-such-dir"), std::string::npos) << failed.err;
  // rmdir refuses a folder with entries, so its success is the check itself. A file made there and
  // removed again would go unnoticed.
  EXPECT_EQ(rmdir(File("tmp").c_str()), 0) << "the temporary directory is not empty";
  // Counted after both runs, so it covers what a successful and a failed create leave behind.
  EXPECT_EQ(TemporaryFilesIn(File("")), 0u);
}

TEST_F(NativeTool, SetWritesContactDataAndGetReadsIt) {
  const std::string path = MakeNativeFile("contact.rdh");
  // \xC3\xBC is the UTF-8 form of U+00FC. A hex escape in C++ runs on over following hex digits;
  // here the l ends it, but a letter from a to f would need a split literal.
  const ToolResult set =
      ToolWith(kNativePassphrase, {"set", path, "CountryCode=280", "BankCode=10020030",
                                   "UserID=M\xC3\xBCller", "CommunicationsAddress=a \"b\" \\c"});
  ASSERT_EQ(set.exitCode, 0) << Describe(set);

  // A single name prints the bare value, while several names print Name=value lines in the order
  // asked for, not the order in which they were set.
  const ToolResult one = ToolWith(kNativePassphrase, {"get", path, "UserID"});
  EXPECT_EQ(one.out, "M\xC3\xBCller\n") << Describe(one);
  const ToolResult several =
      ToolWith(kNativePassphrase, {"get", path, "BankCode", "CountryCode", "SignatureMode"});
  EXPECT_EQ(several.out, "BankCode=10020030\nCountryCode=280\nSignatureMode=RSA\n");
  const ToolResult json =
      ToolWith(kNativePassphrase, {"get", path, "UserID", "CommunicationsAddress", "--json"});
  ASSERT_EQ(json.exitCode, 0) << Describe(json);
  const JsonValue values = ParseJson(json.out);
  EXPECT_EQ(values["UserID"].text, "M\xC3\xBCller");
  // Quotes and the backslash have to survive JSON escaping and parsing unchanged.
  EXPECT_EQ(values["CommunicationsAddress"].text, "a \"b\" \\c");

  struct Refused {
    std::vector<std::string> assignment;
    const char* why;
  };
  // Each row is passed to set after the path and has to end as a usage error; why is printed if it
  // does not. \xC5\x81 is valid UTF-8 for U+0141, but ISO 8859-1 ends at U+00FF. 300 is a proper
  // number and fails by its range, whereas 12abc fails although it starts with digits.
  const Refused kRefused[] = {
      {{"bankcode=1"}, "names are case-sensitive"},
      {{"SignatureMode=ISO9796"}, "not contact data"},
      {{"BankCode"}, "no ="},
      {{"UserID=\xC5\x81"}, "outside ISO 8859-1"},
      {{"CountryCode=2800"}, "wider than the native field"},
      {{"Status=12abc"}, "no number"},
      {{"Status=300"}, "above 127"},
  };
  for (const Refused& refused : kRefused) {
    std::vector<std::string> arguments = {"set", path};
    arguments.insert(arguments.end(), refused.assignment.begin(), refused.assignment.end());
    EXPECT_EQ(ToolWith(kNativePassphrase, arguments).exitCode, kUsage) << refused.why;
  }
  EXPECT_EQ(ToolWith(kNativePassphrase, {"get", path, "Bankcode"}).exitCode, kUsage);
  EXPECT_EQ(Info(path)["parameters"]["CountryCode"].text, "280");
}

TEST_F(NativeTool, KeyLifeCycleAndKeyChange) {
  const std::string path = MakeNativeFile("keys.rdh");
  const ToolResult generated = ToolWith(kNativePassphrase, {"genkey", path, "134", "--force"});
  ASSERT_EQ(generated.exitCode, 0) << Describe(generated);
  // The first key in an empty file starts the numbering at 1 and stays inactive until activate is
  // called.
  EXPECT_NE(generated.out.find("number 1, version 1"), std::string::npos) << generated.out;
  EXPECT_EQ(Key(Info(path), 134)["statusText"].text, "inactive");
  ASSERT_EQ(ToolWith(kNativePassphrase, {"activate", path, "134"}).exitCode, 0);

  const JsonValue active = Info(path, kNativePassphrase, true);
  const JsonValue& cipher = Key(active, 134);
  EXPECT_EQ(cipher["status"].number, 16);
  // 192 hex digits are 96 bytes, a modulus of 768 bits. The fingerprint's 19 characters are 16
  // digits and 3 separators.
  EXPECT_EQ(cipher["modulus"].text.size(), 192u);
  EXPECT_EQ(cipher["fingerprint"].text.size(), 19u);  // four groups of four

  // The new key continues the numbering one version higher; it decrypts
  // before it is activated, and activation moves it into 134.
  ASSERT_EQ(ToolWith(kNativePassphrase, {"genkey", path, "142"}).exitCode, 0);
  // Read before the activation, because slot 142 is empty afterwards and its modulus is needed
  // again for the comparison.
  const JsonValue pending = Info(path, kNativePassphrase, true);
  EXPECT_EQ(Key(pending, 142)["number"].number, 1);
  EXPECT_EQ(Key(pending, 142)["version"].number, 2);
  // The test plays the bank as well: with the modulus of 142 stored as key 150, encrypt makes a
  // cryptogram that the file's own private key can open.
  ASSERT_EQ(ToolWith(kNativePassphrase,
                     {"import", path, "150", "1", "1", Key(pending, 142)["modulus"].text})
                .exitCode,
            0);
  const ToolResult cryptogram = ToolWith(kNativePassphrase, {"encrypt", path, kSessionKey});
  ASSERT_EQ(cryptogram.exitCode, 0) << Describe(cryptogram);
  // Drops the newline at the end of the output, so that the digits can be passed on as an
  // argument.
  const std::string hex = cryptogram.out.substr(0, cryptogram.out.size() - 1);
  EXPECT_EQ(ToolWith(kNativePassphrase, {"decrypt", path, hex, "--key", "142"}).out,
            std::string(kSessionKey) + "\n");
  // Without --key the old key in 134 is used, which does not match the cryptogram. Both an error
  // and a wrong result satisfy this check, since it looks at the output alone.
  EXPECT_NE(ToolWith(kNativePassphrase, {"decrypt", path, hex}).out,
            std::string(kSessionKey) + "\n");

  ASSERT_EQ(ToolWith(kNativePassphrase, {"activate", path, "142", "--force"}).exitCode, 0);
  const JsonValue changed = Info(path, kNativePassphrase, true);
  // The modulus, the version and the active status have to arrive in 134 together, and 142 has to
  // be free for the next change.
  EXPECT_EQ(Key(changed, 134)["modulus"].text, Key(pending, 142)["modulus"].text);
  EXPECT_EQ(Key(changed, 134)["version"].number, 2);
  EXPECT_EQ(Key(changed, 134)["statusText"].text, "active");
  EXPECT_EQ(Key(changed, 142)["statusText"].text, "empty");
  // The same command that missed the session key before now finds it, so the private part has
  // moved along with the modulus.
  EXPECT_EQ(ToolWith(kNativePassphrase, {"decrypt", path, hex}).out,
            std::string(kSessionKey) + "\n");

  ASSERT_EQ(ToolWith(kNativePassphrase, {"deactivate", path, "134", "--force"}).exitCode, 0);
  EXPECT_EQ(Key(Info(path), 134)["statusText"].text, "inactive");
  // Only an active key can be deactivated.
  EXPECT_EQ(ToolWith(kNativePassphrase, {"deactivate", path, "134", "--force"}).exitCode, kFailure);
  // The key is inactive at this point, and erase turns the slot back to empty.
  ASSERT_EQ(ToolWith(kNativePassphrase, {"erase", path, "134", "--force"}).exitCode, 0);
  EXPECT_EQ(Key(Info(path), 134)["statusText"].text, "empty");

  // Key ids each command does not take are usage errors.
  EXPECT_EQ(ToolWith(kNativePassphrase, {"genkey", path, "145"}).exitCode, kUsage);
  EXPECT_EQ(ToolWith(kNativePassphrase, {"import", path, "134", "1", "1", "AB"}).exitCode, kUsage);
  EXPECT_EQ(ToolWith(kNativePassphrase, {"erase", path, "130"}).exitCode, kUsage);
  // Import took id 150 above, so here the values are at fault: XYZ is not hex, and 1000 stands
  // where 1 was accepted.
  EXPECT_EQ(ToolWith(kNativePassphrase, {"import", path, "150", "1", "1", "XYZ"}).exitCode, kUsage);
  EXPECT_EQ(ToolWith(kNativePassphrase, {"import", path, "150", "1000", "1", "AB"}).exitCode,
            kUsage);
}

TEST_F(NativeTool, SignVerifyEncryptDecryptInBothModes) {
  const std::string path = MakeNativeFileWithKeys("crypto.rdh");
  for (const char* mode : {"RSA", "ISO9796"}) {
    const ToolResult signature =
        ToolWith(kNativePassphrase, {"sign", path, kDigest, "--mode", mode, "--json"});
    ASSERT_EQ(signature.exitCode, 0) << Describe(signature);
    const JsonValue signed_ = ParseJson(signature.out);
    EXPECT_EQ(signed_["mode"].text, mode);
    EXPECT_EQ(signed_["keyId"].number, 129);
    const std::string hex = signed_["signature"].text;
    ASSERT_EQ(hex.size(), 192u);
    // verify is not told the mode, yet it has to accept the signatures of both.
    const ToolResult good = ToolWith(kNativePassphrase, {"verify", path, kDigest, hex, "--json"});
    EXPECT_EQ(good.exitCode, kSuccess) << Describe(good);
    EXPECT_TRUE(ParseJson(good.out)["good"].boolean);
    // Changing the first digit from 0 to 1 keeps the digest well formed, so the answer has to be a
    // bad signature and not a usage error.
    std::string otherDigest = kDigest;
    otherDigest[0] = '1';
    const ToolResult bad = ToolWith(kNativePassphrase, {"verify", path, otherDigest, hex});
    EXPECT_EQ(bad.exitCode, kBadSignature) << Describe(bad);
    EXPECT_NE(bad.out.find("BAD"), std::string::npos);
  }
  // A lower-case digest with spaces signs like its upper-case form.
  EXPECT_EQ(
      ToolWith(kNativePassphrase, {"sign", path, "01234567 89abcdef 0123456789abcdef01234567"}).out,
      ToolWith(kNativePassphrase, {"sign", path, kDigest}).out);
  // Unlike the digits of a digest, the mode name is case-sensitive.
  EXPECT_EQ(ToolWith(kNativePassphrase, {"sign", path, kDigest, "--mode", "iso9796"}).exitCode,
            kUsage);

  // The round trip works only while the fixture's bank cipher key has the same modulus as user key
  // 134, because decrypt uses 134 by default.
  const ToolResult encrypted =
      ToolWith(kNativePassphrase, {"encrypt", path, kSessionKey, "--json"});
  ASSERT_EQ(encrypted.exitCode, 0) << Describe(encrypted);
  const std::string cryptogram = ParseJson(encrypted.out)["cryptogram"].text;
  EXPECT_EQ(cryptogram.size(), 192u);
  const ToolResult decrypted = ToolWith(kNativePassphrase, {"decrypt", path, cryptogram, "--json"});
  ASSERT_EQ(decrypted.exitCode, 0) << Describe(decrypted);
  EXPECT_EQ(ParseJson(decrypted.out)["sessionKey"].text, kSessionKey);
  EXPECT_EQ(ParseJson(decrypted.out)["keyId"].number, 134);
}

TEST_F(NativeTool, IniLetterShowsTheUserKeysWithTheirHashValues) {
  const std::string path = MakeNativeFileWithKeys("letter.rdh");
  const ToolResult text = ToolWith(kNativePassphrase, {"iniletter", path});
  ASSERT_EQ(text.exitCode, 0) << Describe(text);
  EXPECT_NE(text.out.find("User signature key (129)"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("User cipher key (134)"), std::string::npos);
  // The public exponent, hex 010001 or 65537. The letter's text spaces the bytes, while the JSON
  // below gives them without gaps.
  EXPECT_NE(text.out.find("01 00 01"), std::string::npos);
  EXPECT_NE(text.out.find("native-user"), std::string::npos);

  const ToolResult json = ToolWith(kNativePassphrase, {"iniletter", path, "--json"});
  ASSERT_EQ(json.exitCode, 0) << Describe(json);
  const JsonValue letter = ParseJson(json.out);
  ASSERT_EQ(letter["keys"].items.size(), 2u);  // no pending 142/143
  const JsonValue info = Info(path, kNativePassphrase, true);
  // The position matters here: the signature key 129 comes first in the list.
  EXPECT_EQ(letter["keys"][0]["modulus"].text, Key(info, 129)["modulus"].text);
  EXPECT_EQ(letter["keys"][0]["exponent"].text, "010001");
  // 40 hex digits, a hash value of 20 bytes.
  EXPECT_EQ(letter["keys"][0]["hash"].text.size(), 40u);
  // The hash value's layout is checked against an independent value on the INI fixture.

  ASSERT_EQ(ToolWith(kNativePassphrase, {"genkey", path, "143"}).exitCode, 0);
  EXPECT_EQ(ParseJson(ToolWith(kNativePassphrase, {"iniletter", path, "--json"}).out)["keys"]
                .items.size(),
            3u);

  const std::string empty = MakeNativeFile("empty.rdh");
  // With no user key there is nothing to print, and the command fails instead of giving an empty
  // letter.
  EXPECT_EQ(ToolWith(kNativePassphrase, {"iniletter", empty}).exitCode, kFailure);
}

TEST_F(NativeTool, PasswdChangesThePassphrase) {
  const std::string path = MakeNativeFileWithKeys("pass.rdh");
  // Old and new passphrase from one descriptor, one line each.
  const ToolResult changed =
      Tool({"passwd", path, "--passphrase-fd", "3", "--new-passphrase-fd", "3", "--force"},
           {3, std::string(kNativePassphrase) + "\nthe new one\n", {}});
  ASSERT_EQ(changed.exitCode, 0) << Describe(changed);
  // The new passphrase must not be echoed on either stream.
  EXPECT_EQ(changed.out.find("the new one"), std::string::npos);
  EXPECT_EQ(changed.err.find("the new one"), std::string::npos);
  // Both directions are needed: the old passphrase has to stop working and the new one has to open
  // the file.
  EXPECT_EQ(ToolWith(kNativePassphrase, {"info", path}).exitCode, kWrongPassphrase);
  EXPECT_EQ(ToolWith("the new one", {"info", path}).exitCode, kSuccess);

  // A wrong current passphrase changes nothing.
  const ToolResult wrong =
      Tool({"passwd", path, "--force", "--passphrase-file", PassphraseFile("nope"),
            "--new-passphrase-file", PassphraseFile("other")});
  EXPECT_EQ(wrong.exitCode, kWrongPassphrase);
  // The file still opens with the passphrase set before, so "other" was not written.
  EXPECT_EQ(ToolWith("the new one", {"info", path}).exitCode, kSuccess);
}

TEST_F(NativeTool, ConvertCopiesIntoANewNativeFile) {
  const std::string path = MakeNativeFileWithKeys("source.rdh");
  // No new passphrase is given, so the copy opens with that of the source.
  const ToolResult converted = ToolWith(kNativePassphrase, {"convert", path, File("copy.rdh")});
  ASSERT_EQ(converted.exitCode, 0) << Describe(converted);
  const JsonValue source = Info(path, kNativePassphrase, true);
  const JsonValue copy = Info(File("copy.rdh"), kNativePassphrase, true);
  EXPECT_EQ(copy["parameters"]["UserID"].text, "native-user");
  // Empty slots are compared as well, so a key that turned up in the copy alone would be noticed.
  for (const int keyId : {129, 134, 142, 143, 145, 150}) {
    EXPECT_EQ(Key(copy, keyId)["modulus"].text, Key(source, keyId)["modulus"].text) << keyId;
    EXPECT_EQ(Key(copy, keyId)["status"].number, Key(source, keyId)["status"].number) << keyId;
  }
  // With a new passphrase for the copy.
  const ToolResult renewed = Tool({"convert", path, File("renewed.rdh"), "--passphrase-file",
                                   PassphraseFile(kNativePassphrase), "--new-passphrase-file",
                                   PassphraseFile("copy pass")});
  ASSERT_EQ(renewed.exitCode, 0) << Describe(renewed);
  // The old passphrase has to fail on the copy, otherwise the new one would not have replaced it.
  EXPECT_EQ(ToolWith(kNativePassphrase, {"info", File("renewed.rdh")}).exitCode, kWrongPassphrase);
  EXPECT_EQ(ToolWith("copy pass", {"info", File("renewed.rdh")}).exitCode, kSuccess);
  // The target must be new.
  EXPECT_EQ(ToolWith(kNativePassphrase, {"convert", path, File("copy.rdh")}).exitCode, kFailure);
}

TEST_F(NativeTool, InfoTextReadsWell) {
  const std::string path = MakeNativeFileWithKeys("text.rdh");
  const ToolResult info = ToolWith(kNativePassphrase, {"info", path, "--modulus"});
  ASSERT_EQ(info.exitCode, 0) << Describe(info);
  for (const char* part : {"Layout    native", "user signature key", "bank cipher key", "active",
                           "empty", "Modulus of 129", "BankCode", "10020030"}) {
    // A failure prints the missing part together with the whole output.
    EXPECT_NE(info.out.find(part), std::string::npos) << part << "\n" << info.out;
  }
  // A successful info writes nothing to standard error.
  EXPECT_EQ(info.err, "");
}

}  // namespace
}  // namespace rdhtool_test
