/*
 * Tells from a file's first bytes which key file layout it has and answers what the tool can do
 * with each layout. DetectLayout and StandardProfileOf first check that the path is a regular
 * file, then hand a probe of its start to the component's rules, whose result DetectLayout maps to
 * the tool's own enumeration. The name, abilities and passphrase functions work on that
 * enumeration alone and open no file.
 */
#include "key_file_layout.h"

#include <cstdint>
#include <vector>

#include "facts/key_file_layouts.h"
#include "facts/media_identifier.h"
#include "failure.h"
#include "platform/path.h"

namespace rdhtool {
namespace {

namespace platform = vmzim::platform;

// The probe of a file's first bytes, those beyond its end as zero (all zero
// when the file cannot be read).
vmzim::facts::LayoutProbe ProbeOfFile(const std::string& path) {
  std::vector<std::uint8_t> start;
  static_cast<void>(platform::ReadFileStart(path, vmzim::facts::kLayoutProbeBytes, start));
  return vmzim::facts::ProbeOf(start);
}

}  // namespace

std::string MediaIdPath(std::string_view mediaId) {
  return std::string(vmzim::facts::IdentifierPath(mediaId));
}

KeyFileLayout DetectLayout(const std::string& path) {
  // Checked before the probe is read, so that a folder or a FIFO is never opened for it.
  if (platform::KindOfPath(path) != platform::PathKind::RegularFile) {
    return KeyFileLayout::Unreadable;
  }
  // No match becomes -1, a value outside the cases below, so control leaves the switch and reaches
  // Unrecognised.
  switch (vmzim::facts::DetectLayout(ProbeOfFile(path))
              .value_or(static_cast<vmzim::facts::KeyFileLayout>(-1))) {
    case vmzim::facts::KeyFileLayout::Ini:
      return KeyFileLayout::Ini;
    case vmzim::facts::KeyFileLayout::Native:
      return KeyFileLayout::Native;
    case vmzim::facts::KeyFileLayout::Psid:
      return KeyFileLayout::Psid;
    case vmzim::facts::KeyFileLayout::ForeignBinary:
      return KeyFileLayout::Binary;
    case vmzim::facts::KeyFileLayout::Standard:
      return KeyFileLayout::Standard;
  }
  return KeyFileLayout::Unrecognised;
}

int StandardProfileOf(const std::string& path) {
  // 0 means that there is no regular file to take a profile from.
  if (platform::KindOfPath(path) != platform::PathKind::RegularFile) return 0;
  return vmzim::facts::StandardProfileOf(ProbeOfFile(path));
}

std::string LayoutTitle(KeyFileLayout layout, const std::string& path) {
  std::string title(LayoutName(layout));
  // The profile is not part of the layout value, so the file is probed again here. Profile 10
  // gives "standard RDH-10".
  if (layout == KeyFileLayout::Standard) title += " RDH-" + std::to_string(StandardProfileOf(path));
  return title;
}

void RequireKeyFilePath(const std::string& path) {
  switch (platform::KindOfPath(path)) {
    case platform::PathKind::Directory:
      throw ToolFailure(ExitCode::FileUnavailable, path + " is a folder, not a key file");
    case platform::PathKind::Other:
      throw ToolFailure(
          ExitCode::FileUnavailable,
          path + " is not a regular file (a FIFO, a device or a socket), so not a key file");
    // Every kind but the two above passes, so a return does not promise that the file can be
    // opened.
    default:
      return;
  }
}

std::string_view LayoutName(KeyFileLayout layout) noexcept {
  switch (layout) {
    case KeyFileLayout::Native:
      return "native";
    case KeyFileLayout::Ini:
      return "INI";
    case KeyFileLayout::Psid:
      return "PSID";
    case KeyFileLayout::Binary:
      return "binary";
    case KeyFileLayout::Standard:
      return "standard";
    case KeyFileLayout::Unrecognised:
      return "unrecognised";
    case KeyFileLayout::Unreadable:
      return "unreadable";
  }
  // Reached only by a value that is none of the enumerators above.
  return "unknown";
}

std::string_view LayoutAbilities(KeyFileLayout layout) noexcept {
  switch (layout) {
    case KeyFileLayout::Native:
      return "read and write; protected by a passphrase";
    case KeyFileLayout::Ini:
      return "read and write, without the new keys 142/143; no passphrase";
    case KeyFileLayout::Standard:
      return "read and write, without the new keys 142/143; protected by a passphrase; read by "
             "other home-banking programs";
    case KeyFileLayout::Psid:
    case KeyFileLayout::Binary:
      return "read only; convert it to a native file to change it";
    // Unrecognised and unreadable files have no abilities to describe, so callers must expect an
    // empty text.
    default:
      return "";
  }
}

// Must agree with the "read only" text in LayoutAbilities; LayoutTakesPassphrase builds on it as
// well.
bool IsReadOnlyLayout(KeyFileLayout layout) noexcept {
  return layout == KeyFileLayout::Psid || layout == KeyFileLayout::Binary;
}

bool LayoutTakesPassphrase(KeyFileLayout layout) noexcept {
  // This leaves out INI, which has no passphrase, and the two values for files without a known
  // layout.
  return layout == KeyFileLayout::Native || layout == KeyFileLayout::Standard ||
         IsReadOnlyLayout(layout);
}

bool HasNativeKeyFileExtension(std::string_view path) noexcept {
  // Judges the name only; DetectLayout goes by the content, so the two can disagree about one
  // file.
  return vmzim::facts::HasNativeKeyFileExtension(path);
}

}  // namespace rdhtool
