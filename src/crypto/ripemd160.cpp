// RIPEMD-160 (ISO/IEC 10118-3) through libgcrypt, its state in secure memory:
// the key files derive their keys from digests of the passphrase.
#include <cstring>
#include <type_traits>

#include "crypto/ripemd160.h"
#include "crypto/gcrypt_library.h"
#include "facts/ripemd160.h"

namespace vmzim::crypto {

namespace {

gcry_md_hd_t Handle(void* handle) noexcept { return static_cast<gcry_md_hd_t>(handle); }

}  // namespace

Ripemd160Context::Ripemd160Context() noexcept { Init(); }

Ripemd160Context::~Ripemd160Context() {
  if (handle_ != nullptr) gcry_md_close(Handle(handle_));  // wipes the state
}

void Ripemd160Context::Init() noexcept {
  if (handle_ != nullptr) {
    gcry_md_reset(Handle(handle_));
    return;
  }
  EnsureGcryptReady();
  gcry_md_hd_t handle = nullptr;
  if (gcry_md_open(&handle, GCRY_MD_RMD160, GCRY_MD_FLAG_SECURE) == 0) handle_ = handle;
}

void Ripemd160Context::Update(const void* data, std::size_t length) noexcept {
  if (handle_ != nullptr && length != 0) gcry_md_write(Handle(handle_), data, length);
}

// A context whose handle could not be made (no memory) yields zero bytes.
Ripemd160Digest Ripemd160Context::Final() noexcept {
  Ripemd160Digest digest{};
  if (handle_ == nullptr) return digest;
  const unsigned char* result = gcry_md_read(Handle(handle_), GCRY_MD_RMD160);
  if (result != nullptr) std::memcpy(digest.data(), result, digest.size());
  gcry_md_reset(Handle(handle_));
  return digest;
}

static_assert(std::is_same_v<Ripemd160Digest, facts::Ripemd160Digest>);

Ripemd160Digest Ripemd160(const void* data, std::size_t length) noexcept {
  EnsureGcryptReady();
  return facts::Ripemd160(data, length, facts::DigestMemory::kSecure);
}

}  // namespace vmzim::crypto
