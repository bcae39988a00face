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

enum class KeyFileLayout { Ini, Native, Psid, ForeignBinary };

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
  return std::nullopt;
}

}  // namespace vmzim::facts
