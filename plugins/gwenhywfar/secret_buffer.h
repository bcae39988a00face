// Secrets of the plugin (passphrases, session keys) in a buffer of fixed
// size that is wiped when it is dropped; it never grows, so no copy is left
// behind in freed memory.
#pragma once
#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/secure_memory.h"

namespace vmzim::gwen {

template <typename Unit>
class SecretBuffer {
 public:
  SecretBuffer() = default;
  explicit SecretBuffer(std::size_t size)
      : units_(size == 0 ? nullptr : new Unit[size]()), size_(size) {}
  ~SecretBuffer() { Clear(); }
  SecretBuffer(SecretBuffer&& other) noexcept
      : units_(std::move(other.units_)), size_(other.size_) {
    other.size_ = 0;
  }
  SecretBuffer& operator=(SecretBuffer&& other) noexcept {
    if (this != &other) {
      Clear();
      units_ = std::move(other.units_);
      size_ = other.size_;
      other.size_ = 0;
    }
    return *this;
  }
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;

  Unit* Data() noexcept { return units_.get(); }
  const Unit* Data() const noexcept { return units_.get(); }
  std::size_t Size() const noexcept { return size_; }
  std::basic_string_view<Unit> View() const noexcept { return {units_.get(), size_}; }
  // Keeps the first n units (n at most Size()); the rest is wiped.
  void Shrink(std::size_t n) noexcept {
    if (n < size_) {
      platform::SecureWipe(units_.get() + n, (size_ - n) * sizeof(Unit));
      size_ = n;
    }
  }
  void Clear() noexcept {
    if (units_ != nullptr) platform::SecureWipe(units_.get(), size_ * sizeof(Unit));
    units_.reset();
    size_ = 0;
  }

 private:
  std::unique_ptr<Unit[]> units_;
  std::size_t size_ = 0;
};

using SecretUnits = SecretBuffer<char16_t>;
using SecretBytes = SecretBuffer<unsigned char>;

// The passphrase as the component takes it: UTF-8 text decoded to UTF-16,
// as a Windows host passes it (the component keeps one ISO 8859-1 byte per
// character). A byte that starts no valid sequence stands for itself.
SecretUnits PassphraseFromUtf8(std::string_view utf8);

}  // namespace vmzim::gwen
