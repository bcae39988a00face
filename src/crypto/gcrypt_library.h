// libgcrypt behind the crypto subsystem: one-time library set-up and owned
// multi-precision integers. Private to src/crypto; no other subsystem sees
// libgcrypt types.
#pragma once
#include <gcrypt.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace vmzim::crypto {

// Makes libgcrypt usable, once per process and thread-safe. A host that has
// finished its own libgcrypt set-up keeps it (and its secure memory);
// otherwise the library's secure memory is the secret-memory pool
// (platform/secret_pool.h), where the values of private keys live.
void EnsureGcryptReady() noexcept;

// n bytes of secure memory for secrets (n > 0); never null, since libgcrypt
// ends the process when memory runs out. FreeSecret wipes them.
std::uint8_t* AllocateSecret(std::size_t n) noexcept;
void FreeSecret(std::uint8_t* p, std::size_t n) noexcept;

struct MpiRelease {
  void operator()(gcry_mpi_t n) const noexcept { gcry_mpi_release(n); }
};
// An owned integer. libgcrypt keeps a result in the memory of the integer
// that receives it, so every integer that is to hold a private value (an
// exponent, a prime, a blinding factor or anything derived from them) is
// made by NewSecretMpi and lives in secure memory. libgcrypt wipes the limbs
// of every integer it releases, and ends the process when memory for an
// integer runs out, so none of these functions returns a null integer.
using Mpi = std::unique_ptr<gcry_mpi, MpiRelease>;

Mpi NewMpi() noexcept;
Mpi NewSecretMpi() noexcept;
Mpi MpiFromUnsigned(unsigned long value) noexcept;

// The big-endian number in length bytes (length 0 gives 0). The secret form
// reads the bytes through secure memory into a secure integer.
Mpi MpiFromBytes(const std::uint8_t* bytes, std::size_t length) noexcept;
Mpi SecretMpiFromBytes(const std::uint8_t* bytes, std::size_t length) noexcept;

// Writes the low length bytes of value, big-endian, right-aligned with
// leading zero bytes. value must not be negative.
void MpiToBytes(gcry_mpi_t value, std::uint8_t* out, std::size_t length) noexcept;

bool MpiIsZero(gcry_mpi_t value) noexcept;

// Zero bytes, for results that have no value (a zero modulus and the like).
inline void ZeroFill(std::uint8_t* out, std::size_t length) noexcept {
  if (length != 0) std::memset(out, 0, length);
}

// Sets the key of a DES or triple-DES handle, weak keys included: libgcrypt
// refuses weak keys unless told otherwise, and still answers
// GPG_ERR_WEAK_KEY after accepting one. Returns whether the key is set.
bool SetDesKey(gcry_cipher_hd_t handle, const std::uint8_t* key, std::size_t length) noexcept;

}  // namespace vmzim::crypto
