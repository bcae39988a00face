// HMAC_DRBG with SHA-256 (NIST SP 800-90A Rev. 1, 10.1.2) for the random
// numbers of one key generation: instantiated from seed material, never
// reseeded, no additional input. Its state lives in secure memory and is
// wiped when the generator is destroyed. Private to src/crypto.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vmzim::crypto {

class HmacDrbg {
 public:
  // Instantiates from seed material (entropy input, then nonce and
  // personalisation string, if any).
  HmacDrbg(const std::uint8_t* seed, std::size_t length) noexcept;
  ~HmacDrbg();
  HmacDrbg(const HmacDrbg&) = delete;
  HmacDrbg& operator=(const HmacDrbg&) = delete;

  // Fills length bytes. False when the library failed (no memory), now or
  // at instantiation; the buffer is then zero and the generator stays failed.
  bool Generate(std::uint8_t* out, std::size_t length) noexcept;

 private:
  static constexpr std::size_t kOutBytes = 32;
  void Update(const std::uint8_t* data, std::size_t length) noexcept;
  // target = HMAC(K, V || separator || data); no separator when it is negative.
  void Mac(std::uint8_t* target, int separator, const std::uint8_t* data,
           std::size_t length) noexcept;

  void* mac_ = nullptr;            // the library's HMAC-SHA-256 handle
  std::uint8_t* key_ = nullptr;    // K, in secure memory
  std::uint8_t* value_ = nullptr;  // V, in secure memory, after K
  bool failed_ = false;
};

}  // namespace vmzim::crypto
