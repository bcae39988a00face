// Two-key triple DES (EDE, ANSI X9.52) in CBC mode (FIPS 81). A key is 16
// bytes: K1 = bytes 0..7, K2 = bytes 8..15, K3 = K1. Weak DES keys are
// accepted: the key files' keys come from digests and must all work.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vmzim::crypto {

constexpr std::size_t kTripleDesKeyBytes = 16;
constexpr std::size_t kDesBlockBytes = 8;

class TripleDesCbc {
 public:
  static TripleDesCbc InitEncrypt(const std::uint8_t* key) noexcept;  // zero IV
  static TripleDesCbc InitEncryptWithIv(const std::uint8_t* key, const std::uint8_t* iv) noexcept;
  static TripleDesCbc InitDecrypt(const std::uint8_t* key) noexcept;  // zero IV
  static TripleDesCbc InitDecryptWithIv(const std::uint8_t* key, const std::uint8_t* iv) noexcept;

  // Encrypts or decrypts one 8-byte block and advances the chain; input and
  // output may be the same buffer.
  void ProcessBlock(const std::uint8_t* input, std::uint8_t* output) noexcept;
  // The same for length bytes (a multiple of 8) in place, in one pass.
  void ProcessInPlace(std::uint8_t* data, std::size_t length) noexcept;
  // Starts a new chain from iv under the same key (one key set-up serves
  // many values).
  void RestartChain(const std::uint8_t* iv) noexcept;

  TripleDesCbc(TripleDesCbc&& other) noexcept;
  TripleDesCbc& operator=(TripleDesCbc&& other) noexcept;
  TripleDesCbc(const TripleDesCbc&) = delete;
  TripleDesCbc& operator=(const TripleDesCbc&) = delete;
  ~TripleDesCbc();

 private:
  TripleDesCbc(const std::uint8_t* key, const std::uint8_t* iv, bool encrypt) noexcept;
  void* handle_ = nullptr;  // the library's cipher handle
  bool encrypt_ = true;
};

// Decrypts length bytes in place (CBC, the given IV) and returns how many
// leading bytes are plaintext, by the key files' padding rule on the last
// byte b: b >= 0x80 strips bits 3..6 of b, otherwise b; a count of 0 or
// above 8 strips 8. A length that is zero or not a multiple of 8 decrypts
// nothing and returns 0.
std::size_t DecryptAndStripPadding(const std::uint8_t* key, const std::uint8_t* iv,
                                   std::uint8_t* data, std::size_t length) noexcept;
// The same with a decryption context whose chain is set.
std::size_t DecryptAndStripPadding(TripleDesCbc& cipher, std::uint8_t* data,
                                   std::size_t length) noexcept;

}  // namespace vmzim::crypto
