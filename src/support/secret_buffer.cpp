/*
 * Manages the storage of a secret byte buffer in blocks from the secret pool. Each change of size
 * allocates a new block, copies what is kept, then wipes and frees the old one, so no bytes stay
 * behind in released memory. As allocation comes first, a throw leaves the buffer as it was.
 */
#include "support/secret_buffer.h"

#include <cstring>
#include <utility>

#include "platform/secret_pool.h"
#include "support/errors.h"
#include "support/wipe.h"

namespace vmzim::support {

std::uint8_t* SecretBuffer::NewStorage(std::size_t n, const void* source, std::size_t keep) {
  auto* bytes = static_cast<std::uint8_t*>(platform::AllocateSecretBlock(n));  // all zero
  if (bytes == nullptr) ThrowHresult(E_OUTOFMEMORY);
  // keep must not exceed n. The test lets source be null when nothing is kept.
  if (keep != 0) std::memcpy(bytes, source, keep);
  return bytes;
}

void SecretBuffer::FreeStorage(std::uint8_t* bytes, std::size_t n) noexcept {
  if (bytes == nullptr) return;
  // n must be the block's full size, or its tail would not be wiped here.
  Wipe(bytes, n);
  WipedBeforeRelease(bytes, n);
  platform::ReleaseSecretBlock(bytes);
}

SecretBuffer::SecretBuffer(std::size_t n) {
  if (n == 0) return;
  bytes_ = NewStorage(n, nullptr, 0);
  size_ = n;
}

SecretBuffer::SecretBuffer(const void* data, std::size_t n) {
  if (n == 0) return;
  bytes_ = NewStorage(n, data, n);
  size_ = n;
}

SecretBuffer::SecretBuffer(SecretBuffer&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}

SecretBuffer& SecretBuffer::operator=(SecretBuffer&& other) noexcept {
  if (this != &other) {
    // The old bytes are wiped before the pointer to them is overwritten.
    Clear();
    bytes_ = std::exchange(other.bytes_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void SecretBuffer::Resize(std::size_t n) {
  if (n == size_) return;
  // Shrinking from 8 to 5 copies 5 bytes; growing from 5 to 8 copies 5 and leaves 3 zero. Size 0
  // needs no block.
  std::uint8_t* grown = n == 0 ? nullptr : NewStorage(n, bytes_, n < size_ ? n : size_);
  FreeStorage(bytes_, size_);
  bytes_ = grown;
  size_ = n;
}

void SecretBuffer::Append(const void* data, std::size_t n) {
  if (n == 0) return;
  // Written as a subtraction because size_ + n could wrap around to a small block that the copies
  // would overrun.
  if (n > static_cast<std::size_t>(-1) - size_) ThrowHresult(E_OUTOFMEMORY);
  std::uint8_t* grown = NewStorage(size_ + n, bytes_, size_);
  std::memcpy(grown + size_, data, n);  // data may lie in the old storage
  FreeStorage(bytes_, size_);
  bytes_ = grown;
  size_ += n;
}

void SecretBuffer::Clear() noexcept {
  FreeStorage(bytes_, size_);
  bytes_ = nullptr;
  size_ = 0;
}

}  // namespace vmzim::support
