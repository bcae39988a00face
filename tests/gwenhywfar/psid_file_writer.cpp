// psid_file_writer FILE: writes a PSID key file of two contacts (user name
// "Meier", passphrase "Geheim-123"), each with the user's signature and
// cipher keys: bank 10020030 user kunde1, bank 55566677 user kunde2.
#include <cstdio>
#include <fstream>

#include "fixtures/psid_fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: psid_file_writer FILE\n");
    return 2;
  }
  fixture::PsidFileBuilder builder;
  builder.keys = {fixture::PsidUserKey('S', 0, "10020030", "kunde1"),
                  fixture::PsidUserKey('V', 1, "10020030", "kunde1"),
                  fixture::PsidUserKey('S', 4, "55566677", "kunde2"),
                  fixture::PsidUserKey('V', 5, "55566677", "kunde2")};
  const std::vector<std::uint8_t> bytes = builder.Build();
  std::ofstream file(argv[1], std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return file.good() ? 0 : 1;
}
