// The key-file layouts a security medium recognises, told apart by the first
// bytes of the file, and the key-file object of each.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "facts/key_file_layouts.h"
#include "keyfile/key_file.h"
#include "platform/environment.h"

namespace vmzim::medium {

// The layouts and their signatures are the shared facts'.
using KeyFileFormat = facts::KeyFileLayout;
inline constexpr std::size_t kFormatProbeBytes = facts::kLayoutProbeBytes;
using FormatProbe = facts::LayoutProbe;

// The layout whose signature the probe shows, tested in the order INI,
// native, PSID, foreign binary, standard (a first record that is a header
// of 26 or 28 bytes); the first match decides. Throws
// Error(E_FAIL, UnsupportedFile) when none matches.
KeyFileFormat DetectKeyFileFormat(const FormatProbe& probe);

// A key-file object of the layout on the open file, which it takes over; not
// loaded yet.
std::unique_ptr<keyfile::KeyFile> MakeKeyFile(KeyFileFormat format, platform::OpenFile file,
                                              platform::Environment env);

}  // namespace vmzim::medium
