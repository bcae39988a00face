// SecretBuffer: a growable, move-only byte buffer for key material of a size
// known only at run time (passphrase copies, whole key files, decrypted
// values). Its storage comes from the secret-memory pool, locked and out of
// core dumps (platform/secret_pool.h), and is wiped before it is freed: on
// destruction, Clear, Resize and Append (which move the bytes to new storage) and when
// the buffer is assigned over. A moved-from buffer is empty.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vmzim::support {

class SecretBuffer {
 public:
  SecretBuffer() noexcept = default;
  // n zero bytes. Allocations throw E_OUTOFMEMORY.
  explicit SecretBuffer(std::size_t n);
  SecretBuffer(const void* data, std::size_t n);
  SecretBuffer(SecretBuffer&& other) noexcept;
  SecretBuffer& operator=(SecretBuffer&& other) noexcept;
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;
  ~SecretBuffer() { Clear(); }

  // Keeps the first min(size(), n) bytes; further bytes are zero. On
  // failure the buffer is unchanged.
  void Resize(std::size_t n);
  void Append(const void* data, std::size_t n);
  // Wipes and frees the storage; the buffer is empty.
  void Clear() noexcept;

  std::uint8_t* data() noexcept { return bytes_; }
  const std::uint8_t* data() const noexcept { return bytes_; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::uint8_t& operator[](std::size_t i) noexcept { return bytes_[i]; }
  const std::uint8_t& operator[](std::size_t i) const noexcept { return bytes_[i]; }

 private:
  // Storage of n bytes copied from the first keep bytes of source, the
  // rest zero, from the pool.
  static std::uint8_t* NewStorage(std::size_t n, const void* source, std::size_t keep);
  static void FreeStorage(std::uint8_t* bytes, std::size_t n) noexcept;

  std::uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace vmzim::support
