/*
 * Picks the key-file class that fits the first bytes of a file and creates its object. LoadKeyFile
 * passes the format found by DetectKeyFileFormat on to MakeKeyFile together with the open file,
 * then loads the object it gets back.
 */
#include "medium/key_file_format.h"

#include <optional>
#include <utility>

#include "keyfile/binary_key_file.h"
#include "keyfile/ini_key_file.h"
#include "keyfile/native_key_file.h"
#include "keyfile/psid_key_file.h"
#include "keyfile/standard_key_file.h"
#include "support/errors.h"

namespace vmzim::medium {

KeyFileFormat DetectKeyFileFormat(const FormatProbe& probe) {
  const std::optional<KeyFileFormat> format = facts::DetectLayout(probe);
  // No match ends in an exception, so a caller never has to handle an unknown layout.
  if (!format) support::ThrowUnsupportedFile();
  return *format;
}

std::unique_ptr<keyfile::KeyFile> MakeKeyFile(KeyFileFormat format, platform::OpenFile file,
                                              platform::Environment env) {
  switch (format) {
    case KeyFileFormat::Ini:
      return std::make_unique<keyfile::IniKeyFile>(std::move(file), env);
    case KeyFileFormat::Native:
      return std::make_unique<keyfile::NativeKeyFile>(std::move(file), env);
    case KeyFileFormat::Psid:
      return std::make_unique<keyfile::PsidKeyFile>(std::move(file), env);
    case KeyFileFormat::ForeignBinary:
      return std::make_unique<keyfile::BinaryKeyFile>(std::move(file), env);
    case KeyFileFormat::Standard:
      return std::make_unique<keyfile::StandardKeyFile>(std::move(file), env);
  }
  // Reached only by a value outside the cases above; a new layout needs its own case.
  support::ThrowUnsupportedFile();
}

}  // namespace vmzim::medium
