#include "crypto/private_backend.h"

#include "crypto/gcrypt_arithmetic.h"
#include "crypto/rsa_private_power.h"
#if VMZIM_HAVE_GMP
#include "crypto/gmp_arithmetic.h"
#endif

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
      return RsaPrivatePowerOnBytes(gmp, modulus, exponent, input, output);
    }
#endif
    case PrivateBackend::Gcrypt: {
      GcryptArithmetic gcrypt;
      return RsaPrivatePowerOnBytes(gcrypt, modulus, exponent, input, output);
    }
  }
  for (std::uint8_t& byte : output) byte = 0;
  return false;
}
