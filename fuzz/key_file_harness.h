// The frame of the key-file fuzz targets: the fuzzer's bytes become a key
// file on disk, opened as the medium opens it, and one layout's Load reads
// it with a fixed user name and passphrase (those of the seed files). A
// vmCOM exception is the documented reaction to a bad file; anything else
// escapes and is a finding.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "keyfile/key_file.h"
#include "platform/file.h"
#include "support/errors.h"
#include "support/wide_string.h"

namespace fuzz {

inline constexpr char16_t kUserName[] = u"Meier";
inline constexpr char16_t kPassphrase[] = u"Geheim-123";

// Replaces the content of this process's scratch file by the bytes and
// returns its path. The file is removed when the process ends normally.
const std::string& WriteScratchFile(const std::uint8_t* data, std::size_t size);

// After a successful Load: every contact made current, every text field
// and every key record read.
void ReadEverything(KeyFile& keys);

template <typename Layout>
void LoadLayout(const std::uint8_t* data, std::size_t size) {
  const std::string& path = WriteScratchFile(data, size);
  // Outside the try: a scratch file that cannot be opened stops the run.
  Layout keys(platform::FileHandle::OpenExclusive(path));
  try {
    keys.Load(WidenLatin1(path), Wide(kUserName), Wide(kPassphrase));
  } catch (const vmCOM::Exception&) {
    return;
  }
  ReadEverything(keys);
}

}  // namespace fuzz
