#include "crypto/private_backend.h"

#include "crypto/gcrypt_arithmetic.h"
#include "crypto/rsa.h"
#include "crypto/rsa_private_power.h"
#if VMZIM_HAVE_GMP
#include "crypto/gmp_arithmetic.h"
#endif

namespace vmzim::crypto {

namespace {

// The state each backend keeps per key, one cache per backend. The
// backend's arithmetic is set up before its cache exists, so the cache goes
// first when the process ends (GMP's pool allocator outlives it).
template <class A>
PrivateKeyCache<A>& CacheOf(A&) noexcept {
  static PrivateKeyCache<A> cache;
  return cache;
}

}  // namespace

const char* PrivateBackendName(PrivateBackend backend) noexcept {
  switch (backend) {
    case PrivateBackend::Gcrypt:
      return "libgcrypt";
#if VMZIM_HAVE_GMP
    case PrivateBackend::Gmp:
      return "GMP";
#endif
  }
  return "?";
}

bool RsaPrivatePowerWith(PrivateBackend backend, std::span<const std::uint8_t> modulus,
                         std::span<const std::uint8_t> exponent,
                         std::span<const std::uint8_t> input,
                         std::span<std::uint8_t> output) noexcept {
  switch (backend) {
#if VMZIM_HAVE_GMP
    case PrivateBackend::Gmp: {
      GmpArithmetic gmp;
      return RsaPrivatePowerOnBytes(gmp, modulus, exponent, input, output, &CacheOf(gmp));
    }
#endif
    case PrivateBackend::Gcrypt: {
      GcryptArithmetic gcrypt;
      return RsaPrivatePowerOnBytes(gcrypt, modulus, exponent, input, output, &CacheOf(gcrypt));
    }
  }
  for (std::uint8_t& byte : output) byte = 0;
  return false;
}

void ForgetPrivateKeys() noexcept {
#if VMZIM_HAVE_GMP
  GmpArithmetic gmp;
  CacheOf(gmp).Clear();
#endif
  GcryptArithmetic gcrypt;
  CacheOf(gcrypt).Clear();
}

}  // namespace vmzim::crypto
