// RSA blocks in tests: from 192 hex digits, or the small number 0 to 255.
#pragma once
#include <cstdint>

#include "crypto/rsa_key_record.h"
#include "crypto/test_bytes.h"

namespace test {

inline RsaBlock Rsa(const char* hex) { return Block<kRsaBytes>(hex); }

inline RsaBlock Small(std::uint8_t last) {
  RsaBlock block{};
  block.back() = last;
  return block;
}

}  // namespace test
