// The host program of the documentation and the host written in C, each run
// as a separate process against a key file: they sign exactly as the
// interface does.
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "host_fixture.h"
#include "key_file_host.h"
#include "session_host.h"

namespace {

using ReadmeExampleTest = HostTest;

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

TEST_F(ReadmeExampleTest, HostProgramsSignLikeTheInterface) {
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

  for (const char* program : {VMZIM_README_EXAMPLE, VMZIM_C_HOST}) {
    SCOPED_TRACE(program);
    const std::string command = "printf '%s\\n' '" + Narrow(kPassphrase) + "' | '" + program +
                                "' '" + VMZIM_COMPONENT_PATH + "' '" + keyFile + "' " +
                                Narrow(digest);
    FILE* output = popen(command.c_str(), "r");
    ASSERT_NE(output, nullptr);
    std::string printed;
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), output) != nullptr) printed += buffer;
    EXPECT_EQ(pclose(output), 0);
    EXPECT_EQ(printed, Narrow(expected) + "\n");
  }
}

}  // namespace
