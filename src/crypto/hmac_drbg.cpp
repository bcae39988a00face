/*
 * Produces deterministic random bytes from a seed, using HMAC-SHA256 over a secret key K and a
 * chaining value V. Construction mixes the seed into both through Update; Generate then hashes V
 * repeatedly for output and updates the state before returning. Every hash goes through Mac, whose
 * first failure sets failed_ and turns later calls into no-ops, so errors surface only in
 * Generate's result.
 */
#include "crypto/hmac_drbg.h"

#include <cstring>

#include "crypto/gcrypt_library.h"

namespace vmzim::crypto {

namespace {

gcry_md_hd_t Handle(void* handle) noexcept { return static_cast<gcry_md_hd_t>(handle); }

}  // namespace

HmacDrbg::HmacDrbg(const std::uint8_t* seed, std::size_t length) noexcept {
  EnsureGcryptReady();
  gcry_md_hd_t mac = nullptr;
  if (gcry_md_open(&mac, GCRY_MD_SHA256, GCRY_MD_FLAG_HMAC | GCRY_MD_FLAG_SECURE) != 0) {
    failed_ = true;
    return;
  }
  mac_ = mac;
  key_ = AllocateSecret(2 * kOutBytes);
  // K and V share one secure block, so freeing key_ releases both.
  value_ = key_ + kOutBytes;
  // 10.1.2.3: K = 0x00 00 ... 00, V = 0x01 01 ... 01, then the update.
  std::memset(key_, 0x00, kOutBytes);
  std::memset(value_, 0x01, kOutBytes);
  Update(seed, length);
}

HmacDrbg::~HmacDrbg() {
  FreeSecret(key_, 2 * kOutBytes);
  if (mac_ != nullptr) gcry_md_close(Handle(mac_));
}

void HmacDrbg::Mac(std::uint8_t* target, int separator, const std::uint8_t* data,
                   std::size_t length) noexcept {
  if (failed_) return;
  gcry_md_hd_t mac = Handle(mac_);
  gcry_md_reset(mac);
  if (gcry_md_setkey(mac, key_, kOutBytes) != 0) {
    failed_ = true;
    return;
  }
  gcry_md_write(mac, value_, kOutBytes);
  // A negative separator adds no byte, which gives the plain V = HMAC(K, V) step.
  if (separator >= 0) gcry_md_putc(mac, separator);
  if (length != 0) gcry_md_write(mac, data, length);
  const unsigned char* result = gcry_md_read(mac, GCRY_MD_SHA256);
  if (result == nullptr) {
    failed_ = true;
    return;
  }
  // Copied only once the digest is finished, since target is key_ or value_, themselves inputs.
  std::memcpy(target, result, kOutBytes);
}

// 10.1.2.2 HMAC_DRBG_Update.
void HmacDrbg::Update(const std::uint8_t* data, std::size_t length) noexcept {
  Mac(key_, 0x00, data, length);
  Mac(value_, -1, nullptr, 0);
  if (length == 0) return;
  Mac(key_, 0x01, data, length);
  Mac(value_, -1, nullptr, 0);
}

// 10.1.2.5 HMAC_DRBG_Generate.
bool HmacDrbg::Generate(std::uint8_t* out, std::size_t length) noexcept {
  for (std::size_t done = 0; done < length && !failed_;) {
    Mac(value_, -1, nullptr, 0);
    // For 2 * kOutBytes + 6 bytes, the third round copies just 6.
    const std::size_t chunk = length - done < kOutBytes ? length - done : kOutBytes;
    std::memcpy(out + done, value_, chunk);
    done += chunk;
  }
  Update(nullptr, 0);
  if (failed_) {
    // Clears blocks already written, including a stale V copied after a failed Mac.
    ZeroFill(out, length);
    return false;
  }
  return true;
}

}  // namespace vmzim::crypto
