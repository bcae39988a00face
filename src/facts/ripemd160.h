// RIPEMD-160 (ISO/IEC 10118-3) in one call, through libgcrypt. The digests
// the component takes of passphrases and key-file content and those a host
// shows of keys and messages (INI-letter hash values, fingerprints) are this
// one function. The only fact here that is not pure: vm_facts links
// libgcrypt for it.
#pragma once
#include <gcrypt.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vmzim::facts {

inline constexpr std::size_t kRipemd160Bytes = 20;
using Ripemd160Digest = std::array<std::uint8_t, kRipemd160Bytes>;

// Where libgcrypt keeps the digest's state while it runs; it wipes the state
// when it is done in either case. Secure memory is for digests of secrets
// and needs the library's set-up finished (the component's
// crypto::EnsureGcryptReady, or a host's own); ordinary memory is for
// digests of public values, in a host that has not set the library up.
enum class DigestMemory : unsigned int { kOrdinary = 0, kSecure = GCRY_MD_FLAG_SECURE };

// RIPEMD-160 of length bytes; all zero bytes when the library has no memory
// for the state. Starts libgcrypt when nobody has, and then leaves its
// set-up open for the component, which finishes it with its own secure
// memory when it runs on the same library later.
inline Ripemd160Digest Ripemd160(const void* data, std::size_t length,
                                 DigestMemory memory) noexcept {
  if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P) == 0) gcry_check_version(nullptr);
  Ripemd160Digest digest{};
  gcry_md_hd_t handle = nullptr;
  if (gcry_md_open(&handle, GCRY_MD_RMD160, static_cast<unsigned int>(memory)) != 0) return digest;
  if (length != 0) gcry_md_write(handle, data, length);
  const unsigned char* result = gcry_md_read(handle, GCRY_MD_RMD160);
  if (result != nullptr) std::memcpy(digest.data(), result, digest.size());
  gcry_md_close(handle);
  return digest;
}

}  // namespace vmzim::facts
