// The key-file layouts a security medium recognises, told apart by the first
// bytes of the file, and the key-file object of each.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "keyfile/key_file.h"
#include "platform/file.h"

namespace vmzim::medium {

enum class KeyFileFormat { Ini, Native, Psid, ForeignBinary };

// The number of leading bytes that decide the layout; a shorter file counts
// as if filled up with zero bytes.
constexpr std::size_t kFormatProbeBytes = 64;
using FormatProbe = std::array<std::uint8_t, kFormatProbeBytes>;

// The layout whose signature the probe shows, tested in the order INI,
// native, PSID, foreign binary (the first match decides); throws
// Error(E_FAIL, UnsupportedFile) when none matches.
KeyFileFormat DetectKeyFileFormat(const FormatProbe& probe);

// A key-file object of the layout on the open file, which it takes over; not
// loaded yet.
std::unique_ptr<keyfile::KeyFile> MakeKeyFile(KeyFileFormat format, platform::OpenFile file);

}  // namespace vmzim::medium
