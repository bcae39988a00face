// Checked access to the bytes of a key file of a read-only layout, since the
// bytes may come from anybody.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vmzim::keyfile {

// A borrowed view of untrusted bytes. Every access names a base position
// and an offset from it and is checked against the bytes present first,
// without overflow; an access that does not fit throws Error(E_FAIL, 12),
// so nothing outside the view is ever read.
class CheckedBytes {
 public:
  CheckedBytes(const std::uint8_t* data, std::size_t size) noexcept : data_(data), size_(size) {}

  std::size_t Size() const noexcept { return size_; }
  bool Fits(std::size_t base, std::size_t offset, std::size_t length) const noexcept {
    return base <= size_ && offset <= size_ - base && length <= size_ - base - offset;
  }
  // The length bytes at base + offset.
  const std::uint8_t* Range(std::size_t base, std::size_t offset, std::size_t length) const;
  std::uint8_t Byte(std::size_t base, std::size_t offset) const { return *Range(base, offset, 1); }
  // A 16-bit big-endian number at base + offset.
  std::uint16_t BigEndian16(std::size_t base, std::size_t offset) const;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace vmzim::keyfile
