// StandardKeyFile::Load on fuzzer bytes, then writes and a second Load. The
// seeds open with the targets' passphrase, so that the private parts, the
// MAC and the writer are reached; a changed byte mostly ends in the MAC.
#include "key_file_harness.h"
#include "keyfile/standard_key_file.h"

using namespace vmzim;
using namespace vmzim::keyfile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::LoadWriteLoad<StandardKeyFile>(data, size);
  return 0;
}
