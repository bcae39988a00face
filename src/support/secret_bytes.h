#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/wipe.h"

// A move-only byte buffer for passphrase copies, file keys and decrypted
// key material: wiped when destroyed, resized, or replaced by a move.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t n) : bytes_(n, 0) {}
  SecretBytes(const void* data, std::size_t n) : bytes_(n, 0) {
    if (n != 0) std::memcpy(bytes_.data(), data, n);
  }
  SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {
    other.bytes_.clear();
  }
  SecretBytes& operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
      Clear();
      bytes_ = std::move(other.bytes_);
      other.bytes_.clear();
    }
    return *this;
  }
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() { Clear(); }

  // Appends bytes; the old storage is wiped before it is released.
  void Append(const void* data, std::size_t n) {
    if (n == 0) return;
    std::vector<std::uint8_t> grown(bytes_.size() + n);
    if (!bytes_.empty()) std::memcpy(grown.data(), bytes_.data(), bytes_.size());
    std::memcpy(grown.data() + bytes_.size(), data, n);
    Clear();
    bytes_ = std::move(grown);
  }
  void Clear() noexcept {
    if (!bytes_.empty()) Wipe(bytes_.data(), bytes_.size());
    bytes_.clear();
  }

  std::uint8_t* data() noexcept { return bytes_.data(); }
  const std::uint8_t* data() const noexcept { return bytes_.data(); }
  std::size_t size() const noexcept { return bytes_.size(); }
  bool empty() const noexcept { return bytes_.empty(); }
  std::uint8_t& operator[](std::size_t i) noexcept { return bytes_[i]; }
  const std::uint8_t& operator[](std::size_t i) const noexcept { return bytes_[i]; }

 private:
  std::vector<std::uint8_t> bytes_;
};
