// Random numbers: the seam through which every random byte of the component
// comes (key generation's seed, the blinding of the private operation).
#pragma once
#include <cstddef>
#include <cstdint>

namespace vmzim::platform {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Fills n bytes. Returns false when the source fails; the buffer content
  // is then unspecified.
  virtual bool Fill(void* out, std::size_t n) noexcept = 0;
};

// The operating system's cryptographic random source (getrandom on Linux,
// BCryptGenRandom on Windows) as a RandomSource.
RandomSource& SystemRandom() noexcept;
// The same as a function: fills n bytes, false when the source fails.
bool ReadSystemRandom(void* out, std::size_t n) noexcept;

// For tests: the same bytes for the same seed, on every platform (a
// counter-mode mixing function, not for keys anybody uses). Fails from the
// call numbered failFrom on (counting from 1; 0 for never).
class DeterministicRandom final : public RandomSource {
 public:
  explicit DeterministicRandom(std::uint64_t seed, unsigned failFrom = 0) noexcept
      : state_(seed), failFrom_(failFrom) {}
  bool Fill(void* out, std::size_t n) noexcept override;
  unsigned Calls() const noexcept { return calls_; }

 private:
  std::uint64_t state_;
  unsigned failFrom_;
  unsigned calls_ = 0;
};

// For tests: a source that fails every call, and counts them.
class FailingRandom final : public RandomSource {
 public:
  bool Fill(void* /*out*/, std::size_t /*n*/) noexcept override {
    ++calls_;
    return false;
  }
  unsigned Calls() const noexcept { return calls_; }

 private:
  unsigned calls_ = 0;
};

}  // namespace vmzim::platform
