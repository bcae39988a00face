#include "medium/key_file_format.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "keyfile/binary_key_file.h"
#include "keyfile/ini_key_file.h"
#include "keyfile/native_key_file.h"
#include "keyfile/native_layout.h"
#include "keyfile/psid_key_file.h"
#include "support/errors.h"

namespace vmzim::medium {

namespace {

// A signature: these bytes at this offset of the probe.
struct FormatSignature {
  std::size_t offset;
  std::string_view bytes;
  KeyFileFormat format;
};

using namespace std::string_view_literals;

constexpr FormatSignature kSignatures[] = {
    {0, "[RDH]"sv, KeyFileFormat::Ini},
    {0, keyfile::native_layout::kMagic, KeyFileFormat::Native},
    {31, "@PSID~"sv, KeyFileFormat::Psid},
    {3, "\xF2\x00\x02\x01\x02"sv, KeyFileFormat::ForeignBinary},
};

bool Shows(const FormatProbe& probe, const FormatSignature& signature) noexcept {
  const auto first = probe.begin() + static_cast<std::ptrdiff_t>(signature.offset);
  return std::equal(signature.bytes.begin(), signature.bytes.end(), first,
                    [](char expected, std::uint8_t actual) {
                      return static_cast<std::uint8_t>(expected) == actual;
                    });
}

}  // namespace

KeyFileFormat DetectKeyFileFormat(const FormatProbe& probe) {
  for (const FormatSignature& signature : kSignatures) {
    if (Shows(probe, signature)) return signature.format;
  }
  support::ThrowUnsupportedFile();
}

std::unique_ptr<keyfile::KeyFile> MakeKeyFile(KeyFileFormat format, platform::OpenFile file) {
  switch (format) {
    case KeyFileFormat::Ini:
      return std::make_unique<keyfile::IniKeyFile>(std::move(file));
    case KeyFileFormat::Native:
      return std::make_unique<keyfile::NativeKeyFile>(std::move(file));
    case KeyFileFormat::Psid:
      return std::make_unique<keyfile::PsidKeyFile>(std::move(file));
    case KeyFileFormat::ForeignBinary:
      return std::make_unique<keyfile::BinaryKeyFile>(std::move(file));
  }
  support::ThrowUnsupportedFile();
}

}  // namespace vmzim::medium
