/*
 * Produces random bytes either from the operating system or from a seeded counter that Mix
 * scrambles into 64-bit words, so equal seeds with equal call sizes repeat the output.
 */
#include "platform/random_source.h"

#include <cstring>

namespace vmzim::platform {

namespace {

class SystemRandomSource final : public RandomSource {
 public:
  bool Fill(void* out, std::size_t n) noexcept override { return ReadSystemRandom(out, n); }
};

// SplitMix64's output function over a counter.
std::uint64_t Mix(std::uint64_t z) noexcept {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

}  // namespace

RandomSource& SystemRandom() noexcept {
  static SystemRandomSource source;
  return source;
}

bool DeterministicRandom::Fill(void* out, std::size_t n) noexcept {
  ++calls_;
  if (failFrom_ != 0 && calls_ >= failFrom_) return false;
  auto* bytes = static_cast<std::uint8_t*>(out);
  while (n > 0) {
    state_ += 0x9E3779B97F4A7C15u;
    const std::uint64_t word = Mix(state_);
    // With n = 10, the first word gives 8 bytes and the second 2; its other 6 are dropped.
    const std::size_t take = n < sizeof word ? n : sizeof word;
    std::memcpy(bytes, &word, take);
    bytes += take;
    n -= take;
  }
  return true;
}

}  // namespace vmzim::platform
