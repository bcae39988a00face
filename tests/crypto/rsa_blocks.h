// RSA blocks in tests: from 192 hex digits, or the small number 0 to 255.
#pragma once
#include <cstdint>

#include "crypto/rsa_key_record.h"
#include "crypto/test_bytes.h"

namespace test {

inline vmzim::crypto::RsaBlock Rsa(const char* hex) { return Block<vmzim::crypto::kRsaBytes>(hex); }

inline vmzim::crypto::RsaBlock Small(std::uint8_t last) {
  vmzim::crypto::RsaBlock block{};
  block.back() = last;
  return block;
}

}  // namespace test
