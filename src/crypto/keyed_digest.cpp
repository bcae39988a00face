/*
 * Computes HMAC and PBKDF2 through libgcrypt, with one digest choice selecting the library's
 * algorithm and the output length. Both operations gather their outcome in a single flag, and a
 * false flag zeroes the whole output, so partial results do not reach the caller.
 */
#include "crypto/keyed_digest.h"

#include "crypto/gcrypt_library.h"

namespace vmzim::crypto {

namespace {

// Key derivation takes the plain hash identifier, while the MAC interface has its own HMAC
// identifiers, hence two mappings.
int DigestAlgorithm(KeyedDigest digest) noexcept {
  return digest == KeyedDigest::Sha1 ? GCRY_MD_SHA1 : GCRY_MD_SHA256;
}

int MacAlgorithm(KeyedDigest digest) noexcept {
  return digest == KeyedDigest::Sha1 ? GCRY_MAC_HMAC_SHA1 : GCRY_MAC_HMAC_SHA256;
}

// An empty passphrase reaches libgcrypt as one byte of a zero-length view:
// HMAC keys an empty key exactly as it keys none.
constexpr std::uint8_t kNoBytes[1] = {0};

}  // namespace

std::size_t KeyedDigestBytes(KeyedDigest digest) noexcept {
  return digest == KeyedDigest::Sha1 ? 20 : 32;
}

bool DerivePbkdf2(KeyedDigest digest, std::span<const std::uint8_t> passphrase,
                  std::span<const std::uint8_t> salt, std::uint32_t iterations,
                  std::span<std::uint8_t> out) noexcept {
  EnsureGcryptReady();
  const void* secret = passphrase.empty() ? kNoBytes : passphrase.data();
  // Zero iterations are refused before the library is called and end in the same zeroed output as
  // a library error.
  const bool done =
      iterations != 0 &&
      gcry_kdf_derive(secret, passphrase.size(), GCRY_KDF_PBKDF2, DigestAlgorithm(digest),
                      salt.data(), salt.size(), iterations, out.size(), out.data()) == 0;
  if (!done) ZeroFill(out.data(), out.size());
  return done;
}

bool ComputeHmac(KeyedDigest digest, std::span<const std::uint8_t> key,
                 std::span<const std::uint8_t> data, std::span<std::uint8_t> out) noexcept {
  EnsureGcryptReady();
  size_t length = KeyedDigestBytes(digest);
  gcry_mac_hd_t handle = nullptr;
  // An output of the wrong size stops here with handle still null; for Sha256, 20 bytes are
  // refused because length is 32.
  bool done = out.size() == length &&
              gcry_mac_open(&handle, MacAlgorithm(digest), GCRY_MAC_FLAG_SECURE, nullptr) == 0;
  done = done && gcry_mac_setkey(handle, key.empty() ? kNoBytes : key.data(), key.size()) == 0 &&
         gcry_mac_write(handle, data.empty() ? kNoBytes : data.data(), data.size()) == 0 &&
         gcry_mac_read(handle, out.data(), &length) == 0 && length == out.size();
  // Also reached when setting the key, writing or reading failed, so an opened handle is closed on
  // each path.
  if (handle != nullptr) gcry_mac_close(handle);
  if (!done) ZeroFill(out.data(), out.size());
  return done;
}

}  // namespace vmzim::crypto
