#include "crypto/triple_des.h"

#include <cstring>
#include <utility>

#include "crypto/gcrypt_library.h"
#include "support/wipe.h"

namespace vmzim::crypto {

namespace {

constexpr std::uint8_t kZeroIv[kDesBlockBytes] = {};

gcry_cipher_hd_t Handle(void* handle) noexcept { return static_cast<gcry_cipher_hd_t>(handle); }

}  // namespace

TripleDesCbc::TripleDesCbc(const std::uint8_t* key, const std::uint8_t* iv, bool encrypt) noexcept
    : encrypt_(encrypt) {
  EnsureGcryptReady();
  gcry_cipher_hd_t handle = nullptr;
  if (gcry_cipher_open(&handle, GCRY_CIPHER_3DES, GCRY_CIPHER_MODE_CBC, GCRY_CIPHER_SECURE) != 0) {
    return;
  }
  // The EDE form with K3 = K1 (ANSI X9.52 keying option 2).
  std::uint8_t keys[3 * kDesBlockBytes];
  std::memcpy(keys, key, kTripleDesKeyBytes);
  std::memcpy(keys + kTripleDesKeyBytes, key, kDesBlockBytes);
  const bool ready =
      SetDesKey(handle, keys, sizeof keys) && gcry_cipher_setiv(handle, iv, kDesBlockBytes) == 0;
  support::Wipe(keys, sizeof keys);
  if (!ready) {
    gcry_cipher_close(handle);
    return;
  }
  handle_ = handle;
}

TripleDesCbc TripleDesCbc::InitEncrypt(const std::uint8_t* key) noexcept {
  return TripleDesCbc(key, kZeroIv, true);
}

TripleDesCbc TripleDesCbc::InitEncryptWithIv(const std::uint8_t* key,
                                             const std::uint8_t* iv) noexcept {
  return TripleDesCbc(key, iv, true);
}

TripleDesCbc TripleDesCbc::InitDecrypt(const std::uint8_t* key) noexcept {
  return TripleDesCbc(key, kZeroIv, false);
}

TripleDesCbc TripleDesCbc::InitDecryptWithIv(const std::uint8_t* key,
                                             const std::uint8_t* iv) noexcept {
  return TripleDesCbc(key, iv, false);
}

TripleDesCbc::TripleDesCbc(TripleDesCbc&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), encrypt_(other.encrypt_) {}

TripleDesCbc& TripleDesCbc::operator=(TripleDesCbc&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) gcry_cipher_close(Handle(handle_));
    handle_ = std::exchange(other.handle_, nullptr);
    encrypt_ = other.encrypt_;
  }
  return *this;
}

TripleDesCbc::~TripleDesCbc() {
  if (handle_ != nullptr) gcry_cipher_close(Handle(handle_));  // wipes the key schedules
}

// A context without a cipher (moved from, or made when memory ran out)
// writes zero bytes.
void TripleDesCbc::ProcessBlock(const std::uint8_t* input, std::uint8_t* output) noexcept {
  std::uint8_t block[kDesBlockBytes] = {};
  if (handle_ != nullptr) {
    std::memcpy(block, input, kDesBlockBytes);
    const gcry_error_t error =
        encrypt_ ? gcry_cipher_encrypt(Handle(handle_), block, kDesBlockBytes, nullptr, 0)
                 : gcry_cipher_decrypt(Handle(handle_), block, kDesBlockBytes, nullptr, 0);
    if (error != 0) support::Wipe(block, sizeof block);
  }
  std::memcpy(output, block, kDesBlockBytes);
  support::Wipe(block, sizeof block);
}

// A context without a cipher writes zero bytes, as ProcessBlock does.
void TripleDesCbc::ProcessInPlace(std::uint8_t* data, std::size_t length) noexcept {
  if (length == 0) return;
  const gcry_error_t error =
      handle_ == nullptr
          ? gcry_error_t{1}
          : (encrypt_ ? gcry_cipher_encrypt(Handle(handle_), data, length, nullptr, 0)
                      : gcry_cipher_decrypt(Handle(handle_), data, length, nullptr, 0));
  if (error != 0) support::Wipe(data, length);
}

// A context whose IV the library refuses loses its cipher (and then writes
// zero bytes), so that no value is processed under a stale chain.
void TripleDesCbc::RestartChain(const std::uint8_t* iv) noexcept {
  if (handle_ == nullptr || gcry_cipher_setiv(Handle(handle_), iv, kDesBlockBytes) == 0) return;
  gcry_cipher_close(Handle(handle_));
  handle_ = nullptr;
}

std::size_t DecryptAndStripPadding(const std::uint8_t* key, const std::uint8_t* iv,
                                   std::uint8_t* data, std::size_t length) noexcept {
  if (length == 0 || length % kDesBlockBytes != 0) return 0;
  TripleDesCbc cipher = TripleDesCbc::InitDecryptWithIv(key, iv);
  return DecryptAndStripPadding(cipher, data, length);
}

std::size_t DecryptAndStripPadding(TripleDesCbc& cipher, std::uint8_t* data,
                                   std::size_t length) noexcept {
  if (length == 0 || length % kDesBlockBytes != 0) return 0;
  cipher.ProcessInPlace(data, length);
  // The pad count: bits 3..6 of a last byte from 0x80 on, else the byte.
  const std::uint8_t last = data[length - 1];
  std::size_t pad = last >= 0x80 ? (last >> 3) & 0x0F : last;
  if (pad == 0 || pad > kDesBlockBytes) pad = kDesBlockBytes;
  return length - pad;
}

}  // namespace vmzim::crypto
