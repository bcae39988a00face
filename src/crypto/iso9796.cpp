// ISO/IEC 9796-1 signatures over 20-byte digests (the digest is the message,
// whole bytes, so the redundancy value r is 1).
#include "crypto/iso9796.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "crypto/gcrypt_library.h"
#include "crypto/rsa_arithmetic.h"

namespace vmzim::crypto {

namespace {

// The permutation pi of ISO/IEC 9796-1, applied to each nibble by the
// shadow function S.
constexpr std::uint8_t kShadowNibble[16] = {14, 3, 5, 8, 9, 4, 2, 15, 0, 13, 11, 6, 7, 10, 12, 1};

std::uint8_t Shadow(std::uint8_t m) noexcept {
  return static_cast<std::uint8_t>(kShadowNibble[m >> 4] << 4 | kShadowNibble[m & 0x0F]);
}

// A scratch buffer of length bytes, or null when memory runs out.
std::unique_ptr<std::uint8_t[]> Scratch(std::size_t length) noexcept {
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[length == 0 ? 1 : length]);
}

}  // namespace

void BuildIso9796Representative(DigestView digest, std::size_t length, unsigned representativeBits,
                                std::uint8_t* out) noexcept {
  if (length == 0) return;
  std::memset(out, 0, length);
  // Byte pairs from the end: the digest's last byte is the least significant
  // byte, preceded by its shadow; the digest repeats towards the front.
  for (std::size_t i = 0; i < length / 2; ++i) {
    const std::uint8_t m = digest[kDigestBytes - 1 - i % kDigestBytes];
    out[length - 1 - 2 * i] = m;
    out[length - 2 - 2 * i] = Shadow(m);
  }
  // The redundancy marker on the shadow of digest[0] in the first copy.
  if (length >= 2 * kDigestBytes) out[length - 2 * kDigestBytes] ^= 0x01;
  // Exactly representativeBits bits, the top one set.
  const std::size_t bits = std::min<std::size_t>(representativeBits, 8 * length);
  const std::size_t used = (bits + 7) / 8;
  std::memset(out, 0, length - used);
  if (used != 0) {
    std::uint8_t& top = out[length - used];
    const unsigned topBits = static_cast<unsigned>(bits % 8);
    if (topBits == 0) {
      top |= 0x80;
    } else {
      top = static_cast<std::uint8_t>((top & ((1u << topBits) - 1)) | (1u << (topBits - 1)));
    }
  }
  // The last byte: its low nibble moved up, followed by the nibble 6.
  out[length - 1] = static_cast<std::uint8_t>((out[length - 1] & 0x0F) << 4 | 0x06);
}

PrivateResult SignDigest(platform::RandomSource& random, PrivateKeyState* state, DigestView digest,
                         std::size_t length, const std::uint8_t* modulus,
                         const std::uint8_t* exponent, SignatureMode mode,
                         std::uint8_t* signature) noexcept {
  EnsureGcryptReady();
  ZeroFill(signature, length);
  const unsigned k = ModulusBitLength(modulus, length);
  if (length != kRsaBytes || k == 0) return PrivateResult::NotAKey;
  const RsaView n(modulus, kRsaBytes);
  RsaBlock ir{};
  BuildIso9796Representative(digest, length, k - 1, ir.data());
  const RsaOut raw(signature, kRsaBytes);
  const PrivateResult answer =
      RsaPrivateOperation(random, state, n, RsaView(exponent, kRsaBytes), ir, raw);
  if (answer != PrivateResult::Done) return answer;
  if (mode == SignatureMode::Iso9796) {
    // The lesser of s and n - s, as ISO/IEC 9796-1 prescribes.
    const Mpi nValue = MpiFromBytes(modulus, length);
    const Mpi s = SecretMpiFromBytes(signature, length);
    const Mpi complement = NewSecretMpi();
    gcry_mpi_sub(complement.get(), nValue.get(), s.get());
    if (gcry_mpi_cmp(complement.get(), s.get()) <= 0)
      MpiToBytes(complement.get(), signature, length);
  }
  return PrivateResult::Done;
}

int VerifyDigestSignature(DigestView digest, std::size_t length, const std::uint8_t* modulus,
                          const std::uint8_t* signature) noexcept {
  EnsureGcryptReady();
  const Mpi n = MpiFromBytes(modulus, length);
  const auto scratch = Scratch(2 * length);
  if (MpiIsZero(n.get()) || scratch == nullptr) return 0;
  std::uint8_t* const ir = scratch.get();
  std::uint8_t* const opened = scratch.get() + length;
  const unsigned k = ModulusBitLength(modulus, length);
  BuildIso9796Representative(digest, length, k - 1, ir);

  const Mpi sig = MpiFromBytes(signature, length);
  const Mpi t = NewMpi();
  PublicExponentiation(t.get(), sig.get(), n.get());
  MpiToBytes(t.get(), opened, length);
  if (std::memcmp(opened, ir, length) == 0) {
    const Mpi half = NewMpi();
    gcry_mpi_rshift(half.get(), n.get(), 1);
    return gcry_mpi_cmp(sig.get(), half.get()) <= 0 ? 3 : 1;
  }
  gcry_mpi_sub(t.get(), n.get(), t.get());
  MpiToBytes(t.get(), opened, length);
  return std::memcmp(opened, ir, length) == 0 ? 2 : 0;
}

}  // namespace vmzim::crypto
