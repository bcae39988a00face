/*
 * Runs the RSA private operation on a chosen integer backend and manages the state a key keeps
 * between calls. RsaPrivatePowerWith creates the backend's arithmetic and PowerOn hands it the
 * matching part of the key's Kept, or none. Kept objects are counted from Make to Forget, and
 * moves pass them on without changing the count.
 */
#include "crypto/private_backend.h"

#include <atomic>
#include <new>

#include "crypto/gcrypt_arithmetic.h"
#include "crypto/rsa.h"
#include "crypto/rsa_private_power.h"
#if VMZIM_HAVE_GMP
#include "crypto/gmp_arithmetic.h"
#endif

namespace vmzim::crypto {

// A key's kept state on each backend.
struct PrivateKeyState::Kept {
#if VMZIM_HAVE_GMP
  KeptKeyState<GmpArithmetic> gmp;
#endif
  KeptKeyState<GcryptArithmetic> gcrypt;

  // Overloads on the arithmetic's type let the PowerOn template pick its member at compile time;
  // the argument's value is unused.
  KeptKeyState<GcryptArithmetic>& Of(GcryptArithmetic&) noexcept { return gcrypt; }
#if VMZIM_HAVE_GMP
  KeptKeyState<GmpArithmetic>& Of(GmpArithmetic&) noexcept { return gmp; }
#endif
  bool Holds() const noexcept {
#if VMZIM_HAVE_GMP
    if (gmp.Holds()) return true;
#endif
    return gcrypt.Holds();
  }
};

namespace {

// Counts Kept objects, not keys: a key that has kept nothing adds nothing, and one with both
// backends in use adds one.
std::atomic<std::size_t> keptStates{0};

template <class A>
PrivateResult PowerOn(A& a, platform::RandomSource& random, PrivateKeyState* state,
                      std::span<const std::uint8_t> modulus, std::span<const std::uint8_t> exponent,
                      std::span<const std::uint8_t> input,
                      std::span<std::uint8_t> output) noexcept {
  if (state == nullptr) {
    return RsaPrivatePowerOnBytes(a, random, modulus, exponent, input, output, nullptr);
  }
  // This initial value is returned only if the callback ran, and then it has been overwritten.
  PrivateResult answer = PrivateResult::NotAKey;
  const bool ran = state->With([&](PrivateKeyState::Kept& kept) {
    answer = RsaPrivatePowerOnBytes(a, random, modulus, exponent, input, output, &kept.Of(a));
  });
  // Without memory to keep anything the operation still answers.
  if (!ran) return RsaPrivatePowerOnBytes(a, random, modulus, exponent, input, output, nullptr);
  return answer;
}

}  // namespace

PrivateKeyState::PrivateKeyState() noexcept = default;
// A copy starts with nothing kept, so each Kept has a single owner and a blinding pair is not
// shared between two keys.
PrivateKeyState::PrivateKeyState(const PrivateKeyState&) noexcept {}
PrivateKeyState::~PrivateKeyState() { Forget(); }

// What was kept belongs to the old key value and is dropped; self-assignment leaves it in place.
PrivateKeyState& PrivateKeyState::operator=(const PrivateKeyState& other) noexcept {
  if (this != &other) Forget();
  return *this;
}

// Only the source needs locking, as no other thread can know the object under construction.
PrivateKeyState::PrivateKeyState(PrivateKeyState&& other) noexcept {
  const std::lock_guard<std::mutex> lock(other.mutex_);
  kept_ = std::move(other.kept_);
}

PrivateKeyState& PrivateKeyState::operator=(PrivateKeyState&& other) noexcept {
  if (this != &other) {
    // The pointer travels through a local so that the two mutexes are not held together; two keys
    // moved into each other at once cannot deadlock.
    std::unique_ptr<Kept> taken;
    {
      const std::lock_guard<std::mutex> lock(other.mutex_);
      taken = std::move(other.kept_);
    }
    // Must precede the lock below, because Forget takes the same non-recursive mutex.
    Forget();
    const std::lock_guard<std::mutex> lock(mutex_);
    kept_ = std::move(taken);
  }
  return *this;
}

void PrivateKeyState::Forget() noexcept {
  // Taken out under the lock but destroyed after it, so wiping does not hold up other users of the
  // mutex.
  std::unique_ptr<Kept> dropped;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    dropped = std::move(kept_);
  }
  if (dropped) {
    // The backends' numbers wipe themselves when they go.
    dropped.reset();
    // Lowered after the destruction, so the count does not drop while the numbers still exist.
    keptStates.fetch_sub(1);
  }
}

bool PrivateKeyState::KeepsFactors() const noexcept {
  const std::lock_guard<std::mutex> lock(mutex_);
  return kept_ && kept_->Holds();
}

// Expects kept_ to be empty: replacing an existing object here would destroy it without lowering
// the count.
bool PrivateKeyState::Make() noexcept {
  kept_.reset(new (std::nothrow) Kept);
  if (!kept_) return false;
  keptStates.fetch_add(1);
  return true;
}

std::size_t CountKeptPrivateStates() noexcept { return keptStates.load(); }

const char* PrivateBackendName(PrivateBackend backend) noexcept {
  switch (backend) {
    case PrivateBackend::Gcrypt:
      return "libgcrypt";
#if VMZIM_HAVE_GMP
    case PrivateBackend::Gmp:
      return "GMP";
#endif
  }
  return "?";
}

PrivateResult RsaPrivatePowerWith(PrivateBackend backend, platform::RandomSource& random,
                                  PrivateKeyState* state, std::span<const std::uint8_t> modulus,
                                  std::span<const std::uint8_t> exponent,
                                  std::span<const std::uint8_t> input,
                                  std::span<std::uint8_t> output) noexcept {
  switch (backend) {
#if VMZIM_HAVE_GMP
    case PrivateBackend::Gmp: {
      // The arithmetic object lives for this call only; what lasts between calls sits in state.
      GmpArithmetic gmp;
      return PowerOn(gmp, random, state, modulus, exponent, input, output);
    }
#endif
    case PrivateBackend::Gcrypt: {
      GcryptArithmetic gcrypt;
      return PowerOn(gcrypt, random, state, modulus, exponent, input, output);
    }
  }
  // Reached for a backend value without a case in this build; the output is zeroed before the
  // refusal.
  for (std::uint8_t& byte : output) byte = 0;
  return PrivateResult::NotAKey;
}

}  // namespace vmzim::crypto
