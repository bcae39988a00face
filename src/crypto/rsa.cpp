/*
 * Computes the public power and derives d on libgcrypt integers made from the caller's byte
 * buffers, and passes the private power on to the backend picked at build time. The two routines
 * that compute here call EnsureGcryptReady before making any integer. As they return nothing, they
 * show unusable input by zero bytes in the output.
 */
#include "crypto/rsa.h"

#include "crypto/gcrypt_library.h"
#include "crypto/private_backend.h"
#include "crypto/rsa_arithmetic.h"

namespace vmzim::crypto {

void RsaPublicOperation(RsaView modulus, RsaView input, RsaOut output) noexcept {
  EnsureGcryptReady();
  const Mpi n = MpiFromBytes(modulus.data(), modulus.size());
  // PublicExponentiation requires a modulus that is not zero.
  if (MpiIsZero(n.get())) {
    ZeroFill(output.data(), output.size());
    return;
  }
  const Mpi m = MpiFromBytes(input.data(), input.size());
  const Mpi c = NewMpi();
  PublicExponentiation(c.get(), m.get(), n.get());
  MpiToBytes(c.get(), output.data(), output.size());
}

PrivateResult RsaPrivateOperation(platform::RandomSource& random, PrivateKeyState* state,
                                  RsaView modulus, RsaView exponent, RsaView input,
                                  RsaOut output) noexcept {
  return RsaPrivatePowerWith(kPrivateBackend, random, state, modulus, exponent, input, output);
}

unsigned ModulusBitLength(const std::uint8_t* modulus, std::size_t length) noexcept {
  if (length == 0) return 0;
  // The scan stops at the last byte, so an all-zero modulus gives 0 bits. For 00 01 FF, first ends
  // at 1 and the result is 8 * (3 - 1 - 1) + 1 = 9.
  std::size_t first = 0;
  while (first + 1 < length && modulus[first] == 0) ++first;
  unsigned topBits = 0;
  for (unsigned b = modulus[first]; b != 0; b >>= 1) ++topBits;
  return static_cast<unsigned>(8 * (length - first - 1)) + topBits;
}

void ComputePrivateExponent(const std::uint8_t* p, const std::uint8_t* q, std::size_t inputLength,
                            std::uint8_t* d, std::size_t outputLength) noexcept {
  EnsureGcryptReady();
  const Mpi phi = NewSecretMpi();
  const Mpi result = NewSecretMpi();
  {
    const Mpi pMinus1 = SecretMpiFromBytes(p, inputLength);
    const Mpi qMinus1 = SecretMpiFromBytes(q, inputLength);
    // Both numbers still hold p and q here; the subtraction comes after this test, so each factor
    // of phi is at least 1.
    if (gcry_mpi_cmp_ui(pMinus1.get(), 2) < 0 || gcry_mpi_cmp_ui(qMinus1.get(), 2) < 0) {
      ZeroFill(d, outputLength);
      return;
    }
    gcry_mpi_sub_ui(pMinus1.get(), pMinus1.get(), 1);
    gcry_mpi_sub_ui(qMinus1.get(), qMinus1.get(), 1);
    gcry_mpi_mul(phi.get(), pMinus1.get(), qMinus1.get());
  }
  const Mpi e = MpiFromUnsigned(kPublicExponent);
  // The inverse modulo (p - 1)(q - 1) itself, not modulo the least common
  // multiple. No inverse (or a product of 1) gives zero bytes.
  if (gcry_mpi_cmp_ui(phi.get(), 1) <= 0 || gcry_mpi_invm(result.get(), e.get(), phi.get()) == 0) {
    ZeroFill(d, outputLength);
    return;
  }
  MpiToBytes(result.get(), d, outputLength);
}

}  // namespace vmzim::crypto
