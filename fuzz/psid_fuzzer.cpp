// PsidKeyFile::Load on fuzzer bytes, then writes and a second Load. The first
// byte is a switch: with its lowest bit set the file digest (bytes 0 to 19
// of the rest) is recomputed, so that mutations reach the entries behind the
// digest check.
#include <vector>

#include "crypto/ripemd160.h"
#include "key_file_harness.h"
#include "keyfile/psid_key_file.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;
using namespace vmzim::keyfile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::vector<std::uint8_t> file(data + 1, data + size);
  if ((data[0] & 1) != 0 && file.size() > 20) {
    const Ripemd160Digest digest = Ripemd160(file.data() + 20, file.size() - 20);
    std::copy(digest.begin(), digest.end(), file.begin());
  }
  fuzz::LoadWriteLoad<PsidKeyFile>(file.data(), file.size());
  return 0;
}
