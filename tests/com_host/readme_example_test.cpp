// The host program of the documentation, run as a separate process against
// a key file: it signs exactly as the interface does.
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "host_fixture.h"
#include "key_file_host.h"
#include "session_host.h"

namespace {

using ReadmeExampleTest = HostTest;

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

TEST_F(ReadmeExampleTest, SignsLikeTheInterface) {
  std::string failure;
  ASSERT_FALSE(TemplateKeyFile(failure).empty()) << "no key file to work on: " << failure;
  const std::string keyFile = CopyOfTemplate("readme.rdh");
  const std::u16string digest = u"00112233445566778899AABBCCDDEEFF00112233";

  std::u16string expected;
  {
    std::unique_ptr<Session> s = Security2Session();  // released before the program opens the file
    ASSERT_EQ(s->Call(SLOT(Authenticate), Widen(keyFile), kPassphrase), S_OK);
    ASSERT_EQ(s->Call(SLOT(SignMessageDigest), vmzim::kUserSignatureKey, digest, &expected), S_OK);
  }

  const std::string command = "printf '%s\\n' '" + Narrow(kPassphrase) + "' | '" +
                              VMZIM_README_EXAMPLE + "' '" + VMZIM_COMPONENT_PATH + "' '" +
                              keyFile + "' " + Narrow(digest);
  FILE* program = popen(command.c_str(), "r");
  ASSERT_NE(program, nullptr);
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof(buffer), program) != nullptr) output += buffer;
  EXPECT_EQ(pclose(program), 0);
  EXPECT_EQ(output, Narrow(expected) + "\n");
}

// A failure says why: the loader's text when the library does not load, the
// component's description of the failed call otherwise.
TEST_F(ReadmeExampleTest, AFailureNamesItsReason) {
  std::string failure;
  ASSERT_FALSE(TemplateKeyFile(failure).empty()) << "no key file to work on: " << failure;
  const std::string keyFile = CopyOfTemplate("readme.rdh");
  const struct {
    std::string library;
    std::string passphrase;
    int exitCode;
    std::string says;
  } kCases[] = {
      {"/nonexistent/libvmzimrdh.so.1", "x", 2, "cannot load the component: /nonexistent/"},
      {VMZIM_COMPONENT_PATH, "not the passphrase", 1,
       "failed with 0x80004005: Ein Zugriff auf die Sicherheitsdatei ist mit der eingegebenen "
       "Passphrase nicht m\xC3\xB6glich."},
  };
  for (const auto& c : kCases) {
    const std::string command = "printf '%s\\n' '" + c.passphrase + "' | '" + VMZIM_README_EXAMPLE +
                                "' '" + c.library + "' '" + keyFile +
                                "' 00112233445566778899AABBCCDDEEFF00112233 2>&1";
    FILE* program = popen(command.c_str(), "r");
    ASSERT_NE(program, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), program) != nullptr) output += buffer;
    const int status = pclose(program);
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
  }
}

}  // namespace
