#include "key_file_layout.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "failure.h"
#include "file_system.h"

namespace rdhtool {
namespace {

constexpr std::size_t kSignatureBytes = 64;

bool BytesAt(const std::array<std::uint8_t, kSignatureBytes>& head, std::size_t offset,
             std::string_view expected) noexcept {
  return std::memcmp(head.data() + offset, expected.data(), expected.size()) == 0;
}

}  // namespace

std::string MediaIdPath(std::string_view mediaId) {
  return std::string(mediaId.substr(0, mediaId.find('?')));
}

KeyFileLayout DetectLayout(const std::string& path) {
  if (fs::KindOf(path) != fs::PathKind::RegularFile) return KeyFileLayout::Unreadable;
  const std::vector<std::uint8_t> prefix = fs::ReadFilePrefix(path, kSignatureBytes);
  // Bytes beyond the end of a short file count as zero.
  std::array<std::uint8_t, kSignatureBytes> head{};
  std::copy(prefix.begin(), prefix.end(), head.begin());
  if (BytesAt(head, 0, "[RDH]")) return KeyFileLayout::Ini;
  if (BytesAt(head, 0, "VMRDH210")) return KeyFileLayout::Native;
  if (BytesAt(head, 31, "@PSID~")) return KeyFileLayout::Psid;
  if (BytesAt(head, 3, std::string_view("\xF2\x00\x02\x01\x02", 5))) return KeyFileLayout::Binary;
  return KeyFileLayout::Unrecognised;
}

void RequireKeyFilePath(const std::string& path) {
  switch (fs::KindOf(path)) {
    case fs::PathKind::Directory:
      throw ToolFailure(ExitCode::FileUnavailable, path + " is a folder, not a key file");
    case fs::PathKind::Other:
      throw ToolFailure(
          ExitCode::FileUnavailable,
          path + " is not a regular file (a FIFO, a device or a socket), so not a key file");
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
    case KeyFileLayout::Unrecognised:
      return "unrecognised";
    case KeyFileLayout::Unreadable:
      return "unreadable";
  }
  return "unknown";
}

std::string_view LayoutAbilities(KeyFileLayout layout) noexcept {
  switch (layout) {
    case KeyFileLayout::Native:
      return "read and write; protected by a passphrase";
    case KeyFileLayout::Ini:
      return "read and write, without the new keys 142/143; no passphrase";
    case KeyFileLayout::Psid:
    case KeyFileLayout::Binary:
      return "read only; convert it to a native file to change it";
    default:
      return "";
  }
}

bool IsReadOnlyLayout(KeyFileLayout layout) noexcept {
  return layout == KeyFileLayout::Psid || layout == KeyFileLayout::Binary;
}

bool HasNativeKeyFileExtension(std::string_view path) noexcept {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.size() - dot < 3) return false;
  const std::string_view extension = name.substr(dot);
  return extension[1] == 'r' || extension[1] == 'R' ? (extension[2] == 'd' || extension[2] == 'D')
                                                    : false;
}

}  // namespace rdhtool
