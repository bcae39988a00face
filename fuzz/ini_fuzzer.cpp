// IniKeyFile::Load on fuzzer bytes.
#include "key_file_harness.h"
#include "keyfile/ini_key_file.h"

// No switch byte here: the whole input is the key file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::LoadLayout<IniKeyFile>(data, size);
  return 0;
}
