#include "rdhtool/tool_fixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "fixtures/binary_fixture.h"
#include "fixtures/psid_fixture.h"
#include "fixtures/test_keys.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;

namespace rdhtool_test {

std::string TestModulusHex(std::size_t i) { return fixture::TestKey(i).modulusHex; }
std::string TestExponentHex(std::size_t i) { return fixture::TestKey(i).exponentHex; }

std::string IniKeyFileText(std::size_t signKey, std::size_t cipherKey, std::size_t bankSignKey,
                           std::size_t bankCipherKey) {
  std::ostringstream text;
  text << "[RDH]\n"
       << "Status=2\n"
       << "CountryCode=280\n"
       << "BankCode=10020030\n"
       << "UserID=ini-user\n"
       << "CustomerID=ini-customer\n"
       << "CommunicationsService=2\n"
       << "CommunicationsAddress=hbci.example.de\n"
       << "CommunicationsAddressSuffix=3000\n"
       << "BankCipheringKeyName=280:10020030:bank1:V:1:1\n"
       << "BankSignatureKeyStatus=16\n"
       << "BankSignatureKeyName=280:10020030:bank1:S:1:1\n"
       << "BankSignatureKey=" << TestModulusHex(bankSignKey) << "\n"
       << "BankCipheringKeyStatus=16\n"
       << "BankCipheringKey=" << TestModulusHex(bankCipherKey) << "\n"
       << "UserSignatureKeyStatus=16\n"
       << "UserSignatureKeyName=280:10020030:ini-user:S:1:1\n"
       << "UserSignaturePublicKey=" << TestModulusHex(signKey) << "\n"
       << "UserSignaturePrivateKey=" << TestExponentHex(signKey) << "\n"
       << "UserCipheringKeyStatus=16\n"
       << "UserCipheringKeyName=280:10020030:ini-user:V:3:2\n"
       << "UserCipheringPublicKey=" << TestModulusHex(cipherKey) << "\n"
       << "UserCipheringPrivateKey=" << TestExponentHex(cipherKey) << "\n";
  return text.str();
}

std::vector<std::uint8_t> PsidKeyFileBytes() {
  using fixture::PsidBankKey;
  using fixture::PsidUserKey;
  fixture::PsidFileBuilder builder;
  builder.passphrase = kFixturePassphrase;
  builder.userName = kPsidUserName;
  builder.keys = {
      PsidUserKey('S', 0, "10020030", "kunde1"), PsidUserKey('V', 1, "10020030", "kunde1"),
      PsidBankKey('S', 2, "10020030", "bankX"),  PsidBankKey('V', 3, "10020030", "bankX"),
      PsidUserKey('S', 4, "55566677", "kunde2"), PsidBankKey('V', 5, "55566677", "bankY"),
      PsidUserKey('S', 1, "10020030", "kunde3"),
  };
  return builder.Build();
}

std::vector<std::uint8_t> BinaryKeyFileBytes() {
  fixture::BinaryFileBuilder builder;
  builder.passphrase = kFixturePassphrase;
  return builder.Build().bytes;
}

ToolTest::ToolTest() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/rdhtool-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  directory_ = pattern;
}

ToolTest::~ToolTest() {
  if (DIR* directory = opendir(directory_.c_str())) {
    while (const dirent* entry = readdir(directory)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
        unlink(File(entry->d_name).c_str());
      }
    }
    closedir(directory);
  }
  rmdir(directory_.c_str());
}

std::string ToolTest::File(const std::string& name) const { return directory_ + "/" + name; }

void ToolTest::WriteFile(const std::string& name, const std::string& content) const {
  std::ofstream out(File(name), std::ios::binary);
  out << content;
}

void ToolTest::WriteFile(const std::string& name, const std::vector<std::uint8_t>& content) const {
  WriteFile(name, std::string(content.begin(), content.end()));
}

std::string ToolTest::ReadFile(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool ToolTest::Exists(const std::string& name) const {
  struct stat info {};
  return stat(File(name).c_str(), &info) == 0;
}

std::string ToolTest::PassphraseFile(const std::string& passphrase) {
  const std::string name = "passphrase-" + std::to_string(++passphraseFiles_) + ".txt";
  WriteFile(name, passphrase + "\n");
  return File(name);
}

ToolResult ToolTest::Tool(const std::vector<std::string>& arguments, const ToolInput& input) const {
  return RunTool(arguments, input);
}

ToolResult ToolTest::ToolWith(const std::string& passphrase, std::vector<std::string> arguments) {
  arguments.push_back("--passphrase-file");
  arguments.push_back(PassphraseFile(passphrase));
  return Tool(arguments);
}

std::string ToolTest::MakeNativeFile(const std::string& name, const std::string& passphrase) {
  const ToolResult created = Tool(
      {"create", File(name), "--no-keys", "--new-passphrase-file", PassphraseFile(passphrase)});
  if (created.exitCode != 0) throw std::runtime_error("create failed: " + Describe(created));
  return File(name);
}

std::string ToolTest::MakeNativeFileWithKeys(const std::string& name,
                                             const std::string& passphrase) {
  const std::string path = File(name);
  const ToolResult created =
      Tool({"create", path, "--new-passphrase-file", PassphraseFile(passphrase)});
  if (created.exitCode != 0) throw std::runtime_error("create failed: " + Describe(created));
  // The preparation is no change of the tests' own: it keeps no backup.
  const auto step = [&](std::vector<std::string> arguments) {
    arguments.push_back("--no-backup");
    const ToolResult result = ToolWith(passphrase, std::move(arguments));
    if (result.exitCode != 0)
      throw std::runtime_error("preparing the native file: " + Describe(result));
  };
  step({"set", path, "CountryCode=280", "BankCode=10020030", "UserID=native-user",
        "CustomerID=native-customer", "BankUserID=bank1"});
  for (const char* keyId : {"129", "134"}) step({"activate", path, keyId});
  const JsonValue info = Info(path, passphrase, true);
  step({"import", path, "145", "1", "1", info["keys"][0]["modulus"].text});
  step({"import", path, "150", "1", "1", info["keys"][1]["modulus"].text});
  return path;
}

std::string ToolTest::MakeIniFile(const std::string& name, const std::string& text) {
  WriteFile(name, text);
  return File(name);
}

std::string ToolTest::MakePsidFile(const std::string& name) {
  WriteFile(name, PsidKeyFileBytes());
  return File(name);
}

std::string ToolTest::MakeBinaryFile(const std::string& name) {
  WriteFile(name, BinaryKeyFileBytes());
  return File(name);
}

JsonValue ToolTest::Info(const std::string& mediaId, const std::string& passphrase,
                         bool withModulus) {
  std::vector<std::string> arguments = {"info", mediaId, "--json"};
  if (withModulus) arguments.push_back("--modulus");
  const ToolResult result = ToolWith(passphrase, arguments);
  if (result.exitCode != 0) throw std::runtime_error("info failed: " + Describe(result));
  return ParseJson(result.out);
}

const JsonValue& Key(const JsonValue& info, int keyId) {
  for (const JsonValue& key : info["keys"].items) {
    if (key["keyId"].number == keyId) return key;
  }
  throw std::runtime_error("no key " + std::to_string(keyId));
}

bool IsTemporaryName(const std::string& name) {
  return name.find(vmzim::platform::kTemporaryMark) != std::string::npos;
}

std::size_t TemporaryFilesIn(const std::string& folder) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (IsTemporaryName(entry.path().filename().string())) ++count;
  }
  return count;
}

std::string Describe(const ToolResult& result) {
  return "exit " + std::to_string(result.exitCode) + "\n--- stdout\n" + result.out +
         "--- stderr\n" + result.err;
}

}  // namespace rdhtool_test
