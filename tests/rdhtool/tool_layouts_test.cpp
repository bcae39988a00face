// rdhtool on the other layouts: INI (read and write, no passphrase, no new
// keys), PSID and foreign binary (read only, message 11), and convert from
// each into a native file; convert into a standard file and back.
#include <gtest/gtest.h>

#include <filesystem>

#include "rdhtool/tool_fixture.h"

namespace rdhtool_test {
namespace {

using LayoutTool = ToolTest;

constexpr char kDigest[] = "89ABCDEF0123456789ABCDEF0123456789ABCDEF";
constexpr char kSessionKey[] = "FFEEDDCCBBAA99887766554433221100";
// The component's message 11, as UTF-8.
constexpr char kReadOnlyMessage[] =
    "Die gew\xC3\xA4hlte Sicherheitsdatei ist keine Velmont RDH Datei und kann deshalb nicht "
    "ver\xC3\xA4ndert werden.";
// The INI-letter hash of test key 0's modulus, computed independently (see
// tool_unit_test.cpp).
constexpr char kTestKey0IniHash[] = "18E84CE3F0D2A4F3416DB71B4A199F6DC53F92BF";

TEST_F(LayoutTool, IniFileIsReadAndWrittenWithoutPassphrase) {
  const std::string path = MakeIniFile("keys.ini");
  // No passphrase source and no terminal: an INI file needs none.
  const ToolResult info = Tool({"info", path, "--json", "--modulus"});
  ASSERT_EQ(info.exitCode, 0) << Describe(info);
  const JsonValue keys = ParseJson(info.out);
  EXPECT_EQ(keys["layout"].text, "INI");
  EXPECT_EQ(keys["parameters"]["UserID"].text, "ini-user");
  EXPECT_EQ(keys["parameters"]["BankUserID"].text, "bank1");
  EXPECT_EQ(Key(keys, 129)["modulus"].text, TestModulusHex(0));
  EXPECT_EQ(Key(keys, 134)["number"].number, 3);
  EXPECT_EQ(Key(keys, 134)["version"].number, 2);

  // The INI letter's hash value equals the independently computed one.
  const ToolResult letter = Tool({"iniletter", path, "--json"});
  ASSERT_EQ(letter.exitCode, 0) << Describe(letter);
  EXPECT_EQ(ParseJson(letter.out)["keys"][0]["hash"].text, kTestKey0IniHash);
  const ToolResult letterText = Tool({"iniletter", path});
  EXPECT_NE(letterText.out.find("18 E8 4C E3 F0 D2 A4 F3 41 6D\n    B7 1B 4A 19 9F 6D C5 3F 92 BF"),
            std::string::npos)
      << letterText.out;

  // Its keys sign and decrypt (the bank keys are the user's own moduli).
  const ToolResult signature = Tool({"sign", path, kDigest, "--mode", "ISO9796"});
  ASSERT_EQ(signature.exitCode, 0) << Describe(signature);
  EXPECT_EQ(Tool({"verify", path, kDigest, signature.out.substr(0, 192)}).exitCode, kSuccess);
  const ToolResult cryptogram = Tool({"encrypt", path, kSessionKey});
  ASSERT_EQ(cryptogram.exitCode, 0) << Describe(cryptogram);
  EXPECT_EQ(Tool({"decrypt", path, cryptogram.out.substr(0, 192)}).out,
            std::string(kSessionKey) + "\n");

  // Changes reach the text file.
  ASSERT_EQ(Tool({"set", path, "BankCode=99988877"}).exitCode, 0);
  EXPECT_NE(ReadFile("keys.ini").find("BankCode=99988877"), std::string::npos);
  ASSERT_EQ(Tool({"genkey", path, "129", "--force"}).exitCode, 0);
  const std::string newModulus =
      Key(ParseJson(Tool({"info", path, "--json", "--modulus"}).out), 129)["modulus"].text;
  EXPECT_NE(newModulus, TestModulusHex(0));
  EXPECT_NE(ReadFile("keys.ini").find("UserSignaturePublicKey=" + newModulus), std::string::npos);
  ASSERT_EQ(Tool({"erase", path, "145", "--force"}).exitCode, 0);
  EXPECT_EQ(Key(ParseJson(Tool({"info", path, "--json"}).out), 145)["statusText"].text, "empty");

  // What the layout cannot keep is refused: new keys and a passphrase.
  EXPECT_EQ(Tool({"genkey", path, "142"}).exitCode, kNotSupported);
  EXPECT_EQ(Tool({"passwd", path, "--new-passphrase-file", PassphraseFile("x")}).exitCode,
            kNotSupported);
}

TEST_F(LayoutTool, IniFileKeysAndParameters) {
  const std::string path = MakeIniFile("keys.ini");
  EXPECT_EQ(Tool({"get", path, "CustomerID", "ContactCapacity"}).out,
            "CustomerID=ini-customer\nContactCapacity=1\n");
  ASSERT_EQ(Tool({"deactivate", path, "134", "--force"}).exitCode, kSuccess);
  EXPECT_NE(ReadFile("keys.ini").find("UserCipheringKeyStatus=7"), std::string::npos);
  ASSERT_EQ(Tool({"activate", path, "134"}).exitCode, kSuccess);
  EXPECT_NE(ReadFile("keys.ini").find("UserCipheringKeyStatus=16"), std::string::npos);
  ASSERT_EQ(Tool({"import", path, "150", "4", "5", TestModulusHex(5), "--force"}).exitCode,
            kSuccess);
  const std::string text = ReadFile("keys.ini");
  EXPECT_NE(text.find("BankCipheringKey=" + TestModulusHex(5)), std::string::npos) << text;
  EXPECT_NE(text.find("BankCipheringKeyName=280:10020030:bank1:V:4:5"), std::string::npos) << text;
}

// Cryptograms and signatures made on one layout are read on another: the
// test keys stand for the user's and the bank's keys in every fixture.
TEST_F(LayoutTool, LayoutsInteroperate) {
  // The user's side: user keys 0 and 1, as in the PSID contact 1 and the
  // binary file; the bank's side holds the bank keys 2 and 3 as its own.
  const std::string user = MakeIniFile("user.ini");
  const std::string bank = MakeIniFile("bank.ini", IniKeyFileText(2, 3, 0, 1));
  const std::string psid = MakePsidFile("HBCIMeier.psd") + "?ContactIndex=1";
  const std::string binary = MakeBinaryFile("keys.bin");
  for (const std::string& mediaId : {psid, binary}) {
    SCOPED_TRACE(mediaId);
    const ToolResult signature =
        ToolWith(kFixturePassphrase, {"sign", mediaId, kDigest, "--mode", "ISO9796"});
    ASSERT_EQ(signature.exitCode, 0) << Describe(signature);
    EXPECT_EQ(Tool({"verify", user, kDigest, signature.out.substr(0, 192)}).exitCode, kSuccess);
    EXPECT_EQ(Tool({"verify", bank, kDigest, signature.out.substr(0, 192)}).exitCode, kSuccess);

    const ToolResult bankSignature = Tool({"sign", bank, kDigest});
    ASSERT_EQ(bankSignature.exitCode, 0) << Describe(bankSignature);
    EXPECT_EQ(
        ToolWith(kFixturePassphrase, {"verify", mediaId, kDigest, bankSignature.out.substr(0, 192)})
            .exitCode,
        kSuccess);

    const ToolResult forBank = ToolWith(kFixturePassphrase, {"encrypt", mediaId, kSessionKey});
    ASSERT_EQ(forBank.exitCode, 0) << Describe(forBank);
    EXPECT_EQ(Tool({"decrypt", bank, forBank.out.substr(0, 192)}).out,
              std::string(kSessionKey) + "\n");

    const ToolResult forUser = Tool({"encrypt", bank, kSessionKey});
    ASSERT_EQ(forUser.exitCode, 0) << Describe(forUser);
    EXPECT_EQ(ToolWith(kFixturePassphrase, {"decrypt", mediaId, forUser.out.substr(0, 192)}).out,
              std::string(kSessionKey) + "\n");
  }
}

TEST_F(LayoutTool, ConvertIniAsksForAPassphraseOfTheCopy) {
  const std::string path = MakeIniFile("keys.ini");
  // Without a terminal and without --new-passphrase-*: a usage error, nothing made.
  EXPECT_EQ(Tool({"convert", path, File("copy.rdh")}).exitCode, kUsage);
  EXPECT_FALSE(Exists("copy.rdh"));
  const ToolResult converted = Tool(
      {"convert", path, File("copy.rdh"), "--new-passphrase-file", PassphraseFile("ini copy")});
  ASSERT_EQ(converted.exitCode, 0) << Describe(converted);
  const JsonValue copy = Info(File("copy.rdh"), "ini copy", true);
  EXPECT_EQ(copy["layout"].text, "native");
  EXPECT_EQ(copy["parameters"]["CustomerID"].text, "ini-customer");
  EXPECT_EQ(Key(copy, 134)["modulus"].text, TestModulusHex(1));
  EXPECT_EQ(ToolWith("wrong", {"info", File("copy.rdh")}).exitCode, kWrongPassphrase);
  EXPECT_NE(converted.err.find(path + " still holds the private keys in the clear"),
            std::string::npos)
      << converted.err;

  // A copy without user keys is not bound to its passphrase yet: the tool says so.
  const ToolResult bare =
      Tool({"convert", MakeIniFile("bare.ini", "[RDH]\nBankCode=10020030\n"), File("bare.rdh"),
            "--new-passphrase-file", PassphraseFile("ini copy")});
  ASSERT_EQ(bare.exitCode, 0) << Describe(bare);
  EXPECT_NE(bare.err.find("the copy holds no user key; until it does, any passphrase opens it"),
            std::string::npos)
      << bare.err;
}

TEST_F(LayoutTool, PsidFileListsItsContactsAndSelectsOne) {
  // The file name HBCIMeier gives the user name Meier.
  const std::string path = MakePsidFile("HBCIMeier.psd");
  const JsonValue last = Info(path, kFixturePassphrase);
  EXPECT_EQ(last["layout"].text, "PSID");
  ASSERT_EQ(last["contacts"].items.size(), 3u);
  EXPECT_TRUE(last["contacts"][2]["current"].boolean);
  EXPECT_EQ(last["contacts"][1]["UserID"].text, "kunde2");
  EXPECT_EQ(last["contacts"][1]["BankCode"].text, "55566677");
  EXPECT_EQ(last["parameters"]["UserID"].text, "kunde3");
  EXPECT_EQ(last["parameters"]["ContactCapacity"].text, "3");

  const JsonValue second = Info(path + "?ContactIndex=2", kFixturePassphrase, true);
  EXPECT_TRUE(second["contacts"][1]["current"].boolean);
  EXPECT_EQ(second["parameters"]["UserID"].text, "kunde2");
  EXPECT_EQ(second["parameters"]["ContactIndex"].text, "2");  // counted from 1, as it is given
  EXPECT_EQ(Key(second, 129)["modulus"].text, TestModulusHex(4));

  const ToolResult text = ToolWith(kFixturePassphrase, {"info", path});
  EXPECT_NE(text.out.find("Contacts (* current"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("kunde2"), std::string::npos);

  // The operations that only read work on the chosen contact.
  EXPECT_EQ(ToolWith(kFixturePassphrase, {"sign", path, kDigest}).exitCode, kSuccess);
  EXPECT_EQ(ToolWith(kFixturePassphrase, {"get", path + "?ContactIndex=1", "UserID"}).out,
            "kunde1\n");
  EXPECT_EQ(ToolWith(kFixturePassphrase, {"iniletter", path + "?ContactIndex=1"}).exitCode,
            kSuccess);
}

// Every change of a read-only layout fails with exit code 6; those the
// component refuses carry its message 11.
TEST_F(LayoutTool, ReadOnlyLayoutsRefuseChanges) {
  struct Layout {
    const char* name;
    std::string mediaId;
  };
  const Layout kLayouts[] = {{"PSID", MakePsidFile("psid.dat") + "?UserName=Meier"},
                             {"binary", MakeBinaryFile("binary.key")}};
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    const std::vector<std::vector<std::string>> kChanges = {
        {"genkey", layout.mediaId, "134"},
        {"import", layout.mediaId, "150", "1", "1", TestModulusHex(5)},
        {"deactivate", layout.mediaId, "145"},
        {"erase", layout.mediaId, "129"},
        {"passwd", layout.mediaId, "--new-passphrase-file", PassphraseFile("new")},
    };
    for (const std::vector<std::string>& change : kChanges) {
      const ToolResult result = ToolWith(kFixturePassphrase, change);
      EXPECT_EQ(result.exitCode, kNotSupported) << change[0] << "\n" << Describe(result);
      EXPECT_NE(result.err.find(kReadOnlyMessage), std::string::npos) << change[0] << "\n"
                                                                      << result.err;
      EXPECT_NE(result.err.find("0x80004001"), std::string::npos) << result.err;
    }
    EXPECT_EQ(ToolWith(kFixturePassphrase, {"set", layout.mediaId, "BankCode=1"}).exitCode,
              kNotSupported);
  }
}

TEST_F(LayoutTool, BinaryFileIsReadAndConverted) {
  const std::string path = MakeBinaryFile("keys.bin");
  const JsonValue info = Info(path, kFixturePassphrase, true);
  EXPECT_EQ(info["layout"].text, "binary");
  EXPECT_EQ(info["parameters"]["UserID"].text, "kunde1");
  EXPECT_EQ(Key(info, 129)["modulus"].text, TestModulusHex(0));
  EXPECT_EQ(Key(info, 150)["modulus"].text, TestModulusHex(3));
  EXPECT_EQ(ToolWith("Geheim-124", {"info", path}).exitCode, kWrongPassphrase);
  EXPECT_EQ(ToolWith(kFixturePassphrase, {"get", path, "CommunicationsAddress"}).out,
            "hbci.example.de\n");
  const ToolResult letter = ToolWith(kFixturePassphrase, {"iniletter", path, "--json"});
  ASSERT_EQ(letter.exitCode, 0) << Describe(letter);
  EXPECT_EQ(ParseJson(letter.out)["keys"][0]["hash"].text,
            kTestKey0IniHash);  // key 129 is test key 0
  EXPECT_EQ(ParseJson(letter.out)["keys"][0]["number"].number, 5);

  const ToolResult converted =
      ToolWith(kFixturePassphrase, {"convert", path, File("from-binary.rdh")});
  ASSERT_EQ(converted.exitCode, 0) << Describe(converted);
  const JsonValue copy = Info(File("from-binary.rdh"), kFixturePassphrase, true);
  EXPECT_EQ(copy["layout"].text, "native");
  EXPECT_EQ(Key(copy, 145)["modulus"].text, TestModulusHex(2));
  // The copy can be changed.
  EXPECT_EQ(ToolWith(kFixturePassphrase, {"genkey", File("from-binary.rdh"), "142"}).exitCode,
            kSuccess);
}

TEST_F(LayoutTool, ConvertPsidCopiesTheChosenContact) {
  const std::string path = MakePsidFile("HBCIMeier.psd");
  const ToolResult converted =
      ToolWith(kFixturePassphrase, {"convert", path + "?ContactIndex=2", File("kunde2.rdh")});
  ASSERT_EQ(converted.exitCode, 0) << Describe(converted);
  const JsonValue copy = Info(File("kunde2.rdh"), kFixturePassphrase, true);
  EXPECT_EQ(copy["parameters"]["UserID"].text, "kunde2");
  EXPECT_EQ(copy["parameters"]["BankCode"].text, "55566677");
  EXPECT_EQ(copy["parameters"]["ContactCapacity"].text, "1");
  EXPECT_EQ(Key(copy, 129)["modulus"].text, TestModulusHex(4));
  EXPECT_EQ(Key(copy, 150)["modulus"].text, TestModulusHex(5));
}

}  // namespace
}  // namespace rdhtool_test

namespace rdhtool_test {
namespace {

// convert --layout standard: the copy signs as the source does, info names
// its layout and profile, and it converts back into a native file.
TEST_F(LayoutTool, ConvertToAStandardFileAndBack) {
  const std::string user = MakeIniFile("user.ini");
  const ToolResult reference = Tool({"sign", user, kDigest, "--mode", "ISO9796"});
  ASSERT_EQ(reference.exitCode, 0) << Describe(reference);
  const std::string passphrase = PassphraseFile("standard copy");
  for (const char* profile : {"2", "10"}) {
    SCOPED_TRACE(profile);
    const std::string standard = File(std::string("user") + profile + ".key");
    const ToolResult converted = Tool({"convert", user, standard, "--layout", "standard",
                                       "--profile", profile, "--new-passphrase-file", passphrase});
    ASSERT_EQ(converted.exitCode, 0) << Describe(converted);
    const ToolResult info = ToolWith("standard copy", {"info", standard});
    EXPECT_NE(info.out.find(std::string("Layout    standard RDH-") + profile), std::string::npos)
        << info.out;
    EXPECT_EQ(ToolWith("standard copy", {"sign", standard, kDigest, "--mode", "ISO9796"}).out,
              reference.out);
    const std::string back = File(std::string("back") + profile + ".rdh");
    ASSERT_EQ(ToolWith("standard copy", {"convert", standard, back}).exitCode, 0);
    EXPECT_EQ(ToolWith("standard copy", {"sign", back, kDigest, "--mode", "ISO9796"}).out,
              reference.out);
  }
}

TEST_F(LayoutTool, ConvertRefusesALayoutOrProfileItDoesNotKnow) {
  const std::string user = MakeIniFile("user.ini");
  const std::string passphrase = PassphraseFile("standard copy");
  const std::vector<std::vector<std::string>> kRequests = {
      {"--layout", "ini"},
      {"--layout", "standard", "--profile", "1"},
      {"--profile", "10"},  // a native file has no profile
  };
  for (const std::vector<std::string>& request : kRequests) {
    std::vector<std::string> arguments = {"convert", user, File("copy.key"),
                                          "--new-passphrase-file", passphrase};
    arguments.insert(arguments.end(), request.begin(), request.end());
    EXPECT_EQ(Tool(arguments).exitCode, kUsage) << request[1];
    EXPECT_FALSE(std::filesystem::exists(File("copy.key")));
  }
}

}  // namespace
}  // namespace rdhtool_test
