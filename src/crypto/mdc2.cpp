// MDC-2 (ISO/IEC 10118-2) with DES (FIPS 46-3) as the block cipher.
#include <cstring>

#include "crypto/mdc2.h"
#include "crypto/gcrypt_library.h"
#include "support/wipe.h"

namespace vmzim::crypto {

namespace {

constexpr std::size_t kBlock = 8;

// The two chaining values; the key schedules derived from them live in the
// handle's secure memory.
struct Mdc2State {
  std::uint8_t h[kBlock];
  std::uint8_t hh[kBlock];
  ~Mdc2State() {
    support::Wipe(h, sizeof h);
    support::Wipe(hh, sizeof hh);
  }
};

// out = E_key(block) XOR block, with key forced to the given top bits.
bool EncryptFeedForward(gcry_cipher_hd_t des, std::uint8_t* key, std::uint8_t topBits,
                        const std::uint8_t* block, std::uint8_t* out) noexcept {
  key[0] = static_cast<std::uint8_t>((key[0] & 0x9F) | topBits);
  if (!SetDesKey(des, key, kBlock) || gcry_cipher_encrypt(des, out, kBlock, block, kBlock) != 0) {
    return false;
  }
  for (std::size_t i = 0; i < kBlock; ++i) out[i] ^= block[i];
  return true;
}

// One block: both encryptions, then the right halves exchanged.
bool ProcessBlock(gcry_cipher_hd_t des, Mdc2State& state, const std::uint8_t* block) noexcept {
  std::uint8_t a[kBlock];
  std::uint8_t b[kBlock];
  const bool ok = EncryptFeedForward(des, state.h, 0x40, block, a) &&
                  EncryptFeedForward(des, state.hh, 0x20, block, b);
  std::memcpy(state.h, a, 4);
  std::memcpy(state.h + 4, b + 4, 4);
  std::memcpy(state.hh, b, 4);
  std::memcpy(state.hh + 4, a + 4, 4);
  support::Wipe(a, sizeof a);
  support::Wipe(b, sizeof b);
  return ok;
}

bool Digest(gcry_cipher_hd_t des, Mdc2State& state, const std::uint8_t* data,
            std::size_t length) noexcept {
  for (; length >= kBlock; data += kBlock, length -= kBlock) {
    if (!ProcessBlock(des, state, data)) return false;
  }
  if (length == 0) return true;
  // A final partial block is completed with zero bytes.
  std::uint8_t last[kBlock] = {};
  std::memcpy(last, data, length);
  const bool ok = ProcessBlock(des, state, last);
  support::Wipe(last, sizeof last);
  return ok;
}

}  // namespace

// A failure of the library (no memory) yields zero bytes.
Mdc2Digest Mdc2(const void* data, std::size_t length) noexcept {
  Mdc2Digest digest{};
  EnsureGcryptReady();
  gcry_cipher_hd_t des = nullptr;
  if (gcry_cipher_open(&des, GCRY_CIPHER_DES, GCRY_CIPHER_MODE_ECB, GCRY_CIPHER_SECURE) != 0) {
    return digest;
  }
  Mdc2State state;
  std::memset(state.h, 0x52, kBlock);
  std::memset(state.hh, 0x25, kBlock);
  if (Digest(des, state, static_cast<const std::uint8_t*>(data), length)) {
    std::memcpy(digest.data(), state.h, kBlock);
    std::memcpy(digest.data() + kBlock, state.hh, kBlock);
  }
  gcry_cipher_close(des);  // wipes the key schedule
  return digest;
}

}  // namespace vmzim::crypto
