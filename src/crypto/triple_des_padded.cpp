/*
 * Encrypts and decrypts whole values, each call using a cipher handle of its own. Both directions
 * take the handle from OpenCbc and close it once the library has run, before they look at the
 * result. Each empties out before it reads its input, so the input must not be a view of out.
 */
#include "crypto/triple_des_padded.h"

#include <cstring>
#include <utility>

#include "crypto/gcrypt_library.h"
#include "crypto/triple_des.h"

namespace vmzim::crypto {

namespace {

constexpr std::uint8_t kZeroIv[kDesBlockBytes] = {};

// A CBC handle under key with a zero IV, or null.
gcry_cipher_hd_t OpenCbc(std::span<const std::uint8_t, kThreeKeyTripleDesBytes> key) noexcept {
  EnsureGcryptReady();
  gcry_cipher_hd_t handle = nullptr;
  if (gcry_cipher_open(&handle, GCRY_CIPHER_3DES, GCRY_CIPHER_MODE_CBC, GCRY_CIPHER_SECURE) != 0) {
    return nullptr;
  }
  // Until it is returned the handle belongs to this function, so a failed set-up closes it here;
  // afterwards the caller must.
  if (!SetDesKey(handle, key.data(), key.size()) ||
      gcry_cipher_setiv(handle, kZeroIv, sizeof kZeroIv) != 0) {
    gcry_cipher_close(handle);
    return nullptr;
  }
  return handle;
}

}  // namespace

bool EncryptTripleDesPadded(std::span<const std::uint8_t, kThreeKeyTripleDesBytes> key,
                            std::span<const std::uint8_t> plaintext,
                            std::vector<std::uint8_t>& out) {
  out.clear();
  // A full last block still gets a block of padding, so the last byte is always a count: 13 bytes
  // take 3, 16 take 8.
  const std::size_t padding = kDesBlockBytes - plaintext.size() % kDesBlockBytes;
  support::SecretBuffer padded(plaintext.size() + padding);
  // An empty span may hold a null pointer, which memcpy must not get even for zero bytes.
  if (!plaintext.empty()) std::memcpy(padded.data(), plaintext.data(), plaintext.size());
  std::memset(padded.data() + plaintext.size(), static_cast<int>(padding), padding);
  gcry_cipher_hd_t handle = OpenCbc(key);
  if (handle == nullptr) return false;
  out.resize(padded.size());
  const bool done =
      gcry_cipher_encrypt(handle, out.data(), out.size(), padded.data(), padded.size()) == 0;
  gcry_cipher_close(handle);
  if (!done) out.clear();
  return done;
}

bool DecryptTripleDesPadded(std::span<const std::uint8_t, kThreeKeyTripleDesBytes> key,
                            std::span<const std::uint8_t> ciphertext, support::SecretBuffer& out) {
  out.Clear();
  if (ciphertext.empty() || ciphertext.size() % kDesBlockBytes != 0) return false;
  gcry_cipher_hd_t handle = OpenCbc(key);
  if (handle == nullptr) return false;
  support::SecretBuffer plain(ciphertext.size());
  const bool decrypted = gcry_cipher_decrypt(handle, plain.data(), plain.size(), ciphertext.data(),
                                             ciphertext.size()) == 0;
  gcry_cipher_close(handle);
  if (!decrypted) return false;
  const std::size_t padding = plain[plain.size() - 1];
  // Checked before the loop: plain holds at least 8 bytes, so a count up to 8 cannot take the
  // start index below zero.
  if (padding == 0 || padding > kDesBlockBytes) return false;
  for (std::size_t i = plain.size() - padding; i < plain.size(); ++i) {
    if (plain[i] != padding) return false;
  }
  plain.Resize(plain.size() - padding);
  out = std::move(plain);
  return true;
}

}  // namespace vmzim::crypto
