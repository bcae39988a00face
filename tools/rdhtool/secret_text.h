// Passphrases as the tool holds them: a fixed-capacity buffer that is never
// reallocated (so no copy is left behind in freed memory) and is wiped when
// it is cleared or destroyed.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/secure_memory.h"

namespace rdhtool {

// Raw bytes of one line read from a terminal, a file or a descriptor.
class SecretBytes {
 public:
  static constexpr std::size_t kCapacity = 4096;
  SecretBytes() { bytes_.reserve(kCapacity); }
  ~SecretBytes() { Clear(); }
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;

  // False, with nothing added, once the capacity is reached.
  bool Append(char c) {
    if (bytes_.size() >= kCapacity) return false;
    bytes_.push_back(c);
    return true;
  }
  void RemoveLast() noexcept {
    if (!bytes_.empty()) {
      bytes_.back() = 0;
      bytes_.pop_back();
    }
  }
  void Clear() noexcept {
    vmzim::platform::SecureWipe(bytes_.data(), bytes_.capacity());
    bytes_.clear();
  }
  std::string_view View() const noexcept { return bytes_; }

 private:
  std::string bytes_;
};

// A passphrase in the component's 16-bit units.
class SecretText {
 public:
  static constexpr std::size_t kCapacity = SecretBytes::kCapacity;
  SecretText() { units_.reserve(kCapacity); }
  ~SecretText() { Clear(); }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  // The UTF-8 line as units (see Utf8ToUtf16); replaces the old content.
  void AssignUtf8(std::string_view utf8);
  // A copy of a constant (the demo's built-in passphrases).
  void Assign(std::u16string_view units);
  void Clear() noexcept {
    vmzim::platform::SecureWipe(units_.data(), units_.capacity() * sizeof(char16_t));
    units_.clear();
  }
  std::u16string_view View() const noexcept { return units_; }
  bool Equals(const SecretText& other) const noexcept { return units_ == other.units_; }

 private:
  std::u16string units_;
};

}  // namespace rdhtool
