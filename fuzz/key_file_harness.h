// The frame of the key-file fuzz targets: the fuzzer's bytes (up to 64 KiB)
// become a key file in memory, opened as the medium opens it; one layout's
// Load reads it with a fixed user name and passphrase (those of the seed
// files), then a contact field, a key and the status are written, and the
// file is loaded again. A vmCOM exception is the documented reaction to a
// bad file; anything else escapes and is a finding.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "keyfile/file_io.h"
#include "keyfile/key_file.h"
#include "platform/memory_files.h"
#include "support/errors.h"
#include "support/wide_string.h"

namespace fuzz {

inline constexpr char16_t kUserName[] = u"Meier";
inline constexpr char16_t kPassphrase[] = u"Geheim-123";
inline constexpr std::size_t kMaxInput = 64 * 1024;

// After a successful Load: every contact made current, every text field
// and every key record read.
void ReadEverything(vmzim::keyfile::KeyFile& keys);

// Changes what a host changes most: a contact field, a key and the status,
// each stored at once.
void WriteSome(vmzim::keyfile::KeyFile& keys);

// Loads the file of files at path into a new Layout object; null when Load
// fails as documented.
template <typename Layout>
std::unique_ptr<Layout> Loaded(vmzim::platform::MemoryFiles& files, const std::string& path) {
  vmzim::platform::OpenFile file;
  if (files.OpenExclusive(path, file) != 0) std::abort();
  auto keys = std::make_unique<Layout>(
      std::move(file), vmzim::platform::Environment{files, vmzim::platform::SystemRandom()});
  try {
    keys->Load(vmzim::support::WidenLatin1(path), vmzim::support::Wide(kUserName),
               vmzim::support::Wide(kPassphrase));
  } catch (const vmCOM::Exception&) {
    return nullptr;
  }
  return keys;
}

template <typename Layout>
void LoadWriteLoad(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return;
  vmzim::platform::MemoryFiles files;
  const std::string path = "fuzz/key";
  files.SetBytes(path, vmzim::platform::MemoryFiles::Bytes(data, data + size));
  {
    std::unique_ptr<Layout> keys = Loaded<Layout>(files, path);
    if (keys == nullptr) return;
    ReadEverything(*keys);
    try {
      WriteSome(*keys);
    } catch (const vmCOM::Exception&) {
      // A read-only layout refuses the status and the key.
    }
  }
  if (std::unique_ptr<Layout> again = Loaded<Layout>(files, path)) ReadEverything(*again);
}

}  // namespace fuzz
