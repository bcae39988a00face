// What the rdhtool tests share: a scratch directory per test, key files of
// the four layouts, passphrase files, and the tool run with them.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/temporary_name.h"
#include "rdhtool/json_value.h"
#include "rdhtool/tool_process.h"

namespace rdhtool_test {

// The tool's exit codes.
enum Exit : int {
  kSuccess = 0,
  kFailure = 1,
  kUsage = 2,
  kFileUnavailable = 3,
  kWrongPassphrase = 4,
  kDamagedFile = 5,
  kNotSupported = 6,
  kBadSignature = 7,
};

// The passphrase of the PSID and binary fixtures and the user name of the PSID fixture.
inline constexpr char kFixturePassphrase[] = "Geheim-123";
inline constexpr char kPsidUserName[] = "Meier";
inline constexpr char kNativePassphrase[] = "native pass \xC3\xA4";  // ends in ä

// Test key i of the fixtures (n and d as hex).
std::string TestModulusHex(std::size_t i);
std::string TestExponentHex(std::size_t i);

// An INI key file with contact data, the user keys 129 and 134 of the test
// keys signKey and cipherKey (n and d) and the bank keys 145 and 150 of the
// moduli of bankSignKey and bankCipherKey. By default the bank keys are the
// user's own, so that its signatures verify and its cryptograms decrypt.
std::string IniKeyFileText(std::size_t signKey = 0, std::size_t cipherKey = 1,
                           std::size_t bankSignKey = 0, std::size_t bankCipherKey = 1);
// A PSID key file of three contacts (user kunde1 with bank bankX, kunde2
// with bankY at bank code 55566677, kunde3 with bankX), for user name Meier.
std::vector<std::uint8_t> PsidKeyFileBytes();
// A foreign binary key file: contact kunde1 at 10020030, user keys of test
// keys 0 and 1, bank keys of test keys 2 and 3.
std::vector<std::uint8_t> BinaryKeyFileBytes();

class ToolTest : public ::testing::Test {
 protected:
  ToolTest();
  ~ToolTest() override;

  std::string File(const std::string& name) const;
  void WriteFile(const std::string& name, const std::string& content) const;
  void WriteFile(const std::string& name, const std::vector<std::uint8_t>& content) const;
  std::string ReadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;

  // A new file holding the passphrase as its one line; returns its path.
  std::string PassphraseFile(const std::string& passphrase);

  // The tool with these arguments.
  ToolResult Tool(const std::vector<std::string>& arguments, const ToolInput& input = {}) const;
  // The tool with --passphrase-file for passphrase appended.
  ToolResult ToolWith(const std::string& passphrase, std::vector<std::string> arguments);

  // Key files in the scratch directory; each returns the file's path. A
  // native file without keys (create --no-keys):
  std::string MakeNativeFile(const std::string& name,
                             const std::string& passphrase = kNativePassphrase);
  // A native file with contact data and active user keys 129 and 134, and as
  // bank keys 145 and 150 the moduli of its own user keys.
  std::string MakeNativeFileWithKeys(const std::string& name,
                                     const std::string& passphrase = kNativePassphrase);
  std::string MakeIniFile(const std::string& name, const std::string& text = IniKeyFileText());
  std::string MakePsidFile(const std::string& name);
  std::string MakeBinaryFile(const std::string& name);

  // info --json of a key file, parsed; fails the test when the tool fails.
  JsonValue Info(const std::string& mediaId, const std::string& passphrase = kNativePassphrase,
                 bool withModulus = false);

 private:
  std::string directory_;
  int passphraseFiles_ = 0;
};

// The key of info --json with that id; throws when there is none.
const JsonValue& Key(const JsonValue& info, int keyId);

// How many temporary files a folder holds: names with the platform's
// temporary mark (".~rdh-"), the tool's and the component's alike.
std::size_t TemporaryFilesIn(const std::string& folder);
bool IsTemporaryName(const std::string& name);

// The result in a form that gtest prints when an expectation fails.
std::string Describe(const ToolResult& result);

}  // namespace rdhtool_test
