// NativeKeyFile::Load on fuzzer bytes, then writes and a second Load.
#include "key_file_harness.h"
#include "keyfile/native_key_file.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;
using namespace vmzim::keyfile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::LoadWriteLoad<NativeKeyFile>(data, size);
  return 0;
}
