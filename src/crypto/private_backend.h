// The one place that chooses the integer backend of the RSA private
// operation: GMP where the build has it (VMZIM_HAVE_GMP), libgcrypt
// otherwise. The libgcrypt backend is built everywhere, so that both can be
// tested and measured side by side.
#pragma once
#include <cstdint>
#include <span>

#include "crypto/private_key_state.h"
#include "platform/random_source.h"
#include <cstdint>
#include <span>

namespace vmzim::crypto {

enum class PrivateBackend {
  Gcrypt,
#if VMZIM_HAVE_GMP
  Gmp,
#endif
};

#if VMZIM_HAVE_GMP
inline constexpr PrivateBackend kPrivateBackend = PrivateBackend::Gmp;
inline constexpr PrivateBackend kPrivateBackends[] = {PrivateBackend::Gmp, PrivateBackend::Gcrypt};
#else
inline constexpr PrivateBackend kPrivateBackend = PrivateBackend::Gcrypt;
inline constexpr PrivateBackend kPrivateBackends[] = {PrivateBackend::Gcrypt};
#endif

const char* PrivateBackendName(PrivateBackend backend) noexcept;

// output = input^exponent mod modulus on the given backend, as
// RsaPrivatePower computes it, blinded with random numbers from random and
// with what state (null for none) keeps for the key; output is all zero
// bytes unless Done.
[[nodiscard]] PrivateResult RsaPrivatePowerWith(
    PrivateBackend backend, platform::RandomSource& random, PrivateKeyState* state,
    std::span<const std::uint8_t> modulus, std::span<const std::uint8_t> exponent,
    std::span<const std::uint8_t> input, std::span<std::uint8_t> output) noexcept;

}  // namespace vmzim::crypto
