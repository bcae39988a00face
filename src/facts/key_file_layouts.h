// The key-file layouts, told apart by the first bytes of the file: the
// signatures by which the component chooses a layout and by which a host
// describes a file before it opens it.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vmzim::facts {

enum class KeyFileLayout { Ini, Native, Psid, ForeignBinary, Standard };

// The native layout's magic, the file's first eight bytes.
inline constexpr std::string_view kNativeMagic = "VMRDH210";

// The number of leading bytes that decide the layout; a shorter file counts
// as if filled up with zero bytes.
inline constexpr std::size_t kLayoutProbeBytes = 64;
using LayoutProbe = std::array<std::uint8_t, kLayoutProbeBytes>;

// A signature: these bytes at this offset of the probe.
struct LayoutSignature {
  std::size_t offset;
  std::string_view bytes;
  KeyFileLayout layout;
};

// Tested in this order; the first match decides.
inline constexpr LayoutSignature kLayoutSignatures[] = {
    {0, std::string_view("[RDH]"), KeyFileLayout::Ini},
    {0, kNativeMagic, KeyFileLayout::Native},
    {31, std::string_view("@PSID~"), KeyFileLayout::Psid},
    {3, std::string_view("\xF2\x00\x02\x01\x02", 5), KeyFileLayout::ForeignBinary},
};

// The standard RDH key file (of the RDH-2 and RDH-10 media) has no magic: it
// begins with its header record, the tag bytes 56 4E and a little-endian
// length of 26 (RDH-2) or 28 (RDH-10, whose data begin with the profile
// number). It is tested after the signatures above.
inline constexpr std::uint16_t kStandardHeaderTag = 0x4E56;
inline constexpr std::size_t kStandardRdh2HeaderBytes = 26;
inline constexpr std::size_t kStandardRdh10HeaderBytes = 28;

// The profile that a standard file's header names: 2 for the 26-byte header,
// the number at offset 4 for the 28-byte one; 0 for a probe that does not
// begin with such a header.
inline int StandardProfileOf(const LayoutProbe& probe) noexcept {
  const auto little16 = [&](std::size_t offset) {
    return static_cast<unsigned>(probe[offset] | (probe[offset + 1] << 8));
  };
  if (little16(0) != kStandardHeaderTag) return 0;
  if (little16(2) == kStandardRdh2HeaderBytes) return 2;
  if (little16(2) == kStandardRdh10HeaderBytes) return static_cast<int>(little16(4));
  return 0;
}

// The probe of a file's first bytes: head, filled up with zero bytes.
inline LayoutProbe ProbeOf(std::span<const std::uint8_t> head) noexcept {
  LayoutProbe probe{};
  std::copy_n(head.begin(), std::min(head.size(), probe.size()), probe.begin());
  return probe;
}

// The layout whose signature the probe shows; nullopt when none does.
inline std::optional<KeyFileLayout> DetectLayout(const LayoutProbe& probe) noexcept {
  for (const LayoutSignature& signature : kLayoutSignatures) {
    const auto first = probe.begin() + static_cast<std::ptrdiff_t>(signature.offset);
    if (std::equal(signature.bytes.begin(), signature.bytes.end(), first,
                   [](char expected, std::uint8_t actual) {
                     return static_cast<std::uint8_t>(expected) == actual;
                   })) {
      return signature.layout;
    }
  }
  const auto little16 = [&](std::size_t offset) {
    return static_cast<unsigned>(probe[offset] | (probe[offset + 1] << 8));
  };
  if (little16(0) == kStandardHeaderTag &&
      (little16(2) == kStandardRdh2HeaderBytes || little16(2) == kStandardRdh10HeaderBytes)) {
    return KeyFileLayout::Standard;
  }
  return std::nullopt;
}

}  // namespace vmzim::facts
