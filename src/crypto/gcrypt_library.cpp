#include "crypto/gcrypt_library.h"

#include <cstdlib>
#include <cstring>

#include "platform/secret_pool.h"
#include "support/wipe.h"

namespace vmzim::crypto {

namespace {

// The oldest libgcrypt whose behaviour the subsystem relies on (weak DES
// keys on request).
constexpr const char* kMinimumVersion = "1.10.0";

// libgcrypt's secure memory is the secret-memory pool: its secret integers
// and buffers are locked, out of core dumps and wiped when freed, in the same
// pages as GMP's numbers and the secret containers. Ordinary memory stays
// the C library's.
void* AllocateSecure(std::size_t n) { return platform::AllocateSecretBlock(n); }

int IsSecure(const void* p) { return platform::IsSecretBlock(p) ? 1 : 0; }

void Free(void* p) {
  if (platform::IsSecretBlock(p)) {
    platform::ReleaseSecretBlock(p);
  } else {
    std::free(p);
  }
}

void* Reallocate(void* p, std::size_t n) {
  if (!platform::IsSecretBlock(p)) return std::realloc(p, n);
  void* grown = platform::AllocateSecretBlock(n);
  if (grown == nullptr) return nullptr;
  const std::size_t kept = platform::SecretBlockSize(p);
  std::memcpy(grown, p, kept < n ? kept : n);
  platform::ReleaseSecretBlock(p);
  return grown;
}

void StartLibrary() noexcept {
  if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P) != 0) return;  // the host's own set-up
  // Before anything is allocated, so that every block is freed by the
  // functions that made it.
  gcry_set_allocation_handler(std::malloc, AllocateSecure, IsSecure, Reallocate, Free);
  // Starts the library whatever the answer; an older library still runs.
  gcry_check_version(kMinimumVersion);
  gcry_control(GCRYCTL_DISABLE_SECMEM_WARN);
  gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
}

}  // namespace

void EnsureGcryptReady() noexcept {
  static const bool ready = (StartLibrary(), true);
  static_cast<void>(ready);
}

std::uint8_t* AllocateSecret(std::size_t n) noexcept {
  return static_cast<std::uint8_t*>(gcry_xmalloc_secure(n));
}

void FreeSecret(std::uint8_t* p, std::size_t n) noexcept {
  if (p == nullptr) return;
  support::Wipe(p, n);
  gcry_free(p);
}

Mpi NewMpi() noexcept { return Mpi(gcry_mpi_new(0)); }

Mpi NewSecretMpi() noexcept { return Mpi(gcry_mpi_snew(0)); }

Mpi MpiFromUnsigned(unsigned long value) noexcept { return Mpi(gcry_mpi_set_ui(nullptr, value)); }

Mpi MpiFromBytes(const std::uint8_t* bytes, std::size_t length) noexcept {
  gcry_mpi_t value = nullptr;
  if (length == 0 || gcry_mpi_scan(&value, GCRYMPI_FMT_USG, bytes, length, nullptr) != 0) {
    return NewMpi();
  }
  return Mpi(value);
}

Mpi SecretMpiFromBytes(const std::uint8_t* bytes, std::size_t length) noexcept {
  if (length == 0) return NewSecretMpi();
  // gcry_mpi_scan makes a secure integer from bytes that sit in secure memory.
  std::uint8_t* staging = AllocateSecret(length);
  std::memcpy(staging, bytes, length);
  gcry_mpi_t value = nullptr;
  const gcry_error_t error = gcry_mpi_scan(&value, GCRYMPI_FMT_USG, staging, length, nullptr);
  FreeSecret(staging, length);
  if (error != 0) return NewSecretMpi();
  return Mpi(value);
}

void MpiToBytes(gcry_mpi_t value, std::uint8_t* out, std::size_t length) noexcept {
  if (length == 0) return;
  const std::size_t needed = (gcry_mpi_get_nbits(value) + 7) / 8;
  if (needed <= length) {
    ZeroFill(out, length - needed);
    std::size_t written = 0;
    if (needed != 0 &&
        (gcry_mpi_print(GCRYMPI_FMT_USG, out + (length - needed), needed, &written, value) != 0 ||
         written != needed)) {
      support::Wipe(out, length);
    }
    return;
  }
  // Wider than the buffer: the low length bytes.
  unsigned char* wide = nullptr;
  std::size_t wideLength = 0;
  if (gcry_mpi_aprint(GCRYMPI_FMT_USG, &wide, &wideLength, value) != 0 || wideLength < length) {
    if (wide != nullptr) {
      support::Wipe(wide, wideLength);
      gcry_free(wide);
    }
    support::Wipe(out, length);
    return;
  }
  std::memcpy(out, wide + (wideLength - length), length);
  support::Wipe(wide, wideLength);
  gcry_free(wide);
}

bool MpiIsZero(gcry_mpi_t value) noexcept { return gcry_mpi_cmp_ui(value, 0) == 0; }

bool SetDesKey(gcry_cipher_hd_t handle, const std::uint8_t* key, std::size_t length) noexcept {
  gcry_cipher_ctl(handle, GCRYCTL_SET_ALLOW_WEAK_KEY, nullptr, 1);
  const gcry_error_t error = gcry_cipher_setkey(handle, key, length);
  return error == 0 || gcry_err_code(error) == GPG_ERR_WEAK_KEY;
}

}  // namespace vmzim::crypto
