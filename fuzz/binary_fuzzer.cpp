// BinaryKeyFile::Load on fuzzer bytes, then writes and a second Load. The first
// byte is a switch: with its
// lowest bit set the length L (bytes 1 and 2 of the rest) is made to fit the
// size, as L + 3 or, with bit 1 also set, as L + 11, so that mutations that
// change the size reach the records behind the frame check.
#include <vector>

#include "key_file_harness.h"
#include "keyfile/binary_key_file.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;
using namespace vmzim::keyfile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::vector<std::uint8_t> file(data + 1, data + size);
  const std::size_t frame = (data[0] & 2) != 0 ? 11 : 3;
  if ((data[0] & 1) != 0 && file.size() >= frame && file.size() - frame <= 0xFFFF) {
    const std::size_t area = file.size() - frame;
    file[1] = static_cast<std::uint8_t>(area >> 8);
    file[2] = static_cast<std::uint8_t>(area);
  }
  fuzz::LoadWriteLoad<BinaryKeyFile>(file.data(), file.size());
  return 0;
}
