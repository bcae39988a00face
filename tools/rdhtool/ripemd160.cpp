#include "ripemd160.h"

#include <gcrypt.h>

namespace rdhtool {

Ripemd160Digest ComputeRipemd160(std::span<const std::uint8_t> data) noexcept {
  // The library needs its version check before the first use. The component
  // finishes the library's set-up itself (secure memory) when it is the
  // first, so the tool only checks and leaves the set-up open.
  if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P) == 0) gcry_check_version(nullptr);
  Ripemd160Digest digest{};
  gcry_md_hash_buffer(GCRY_MD_RMD160, digest.data(), data.data(), data.size());
  return digest;
}

}  // namespace rdhtool
