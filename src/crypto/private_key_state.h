// The state the RSA private operation keeps for one key: the factors
// recovered from (n, d) and the blinding pair, owned by the key record that
// holds the key. A copy of a record keeps nothing of it; assigning a record
// (the key changes), Forget and destruction wipe it. Safe to use from
// several threads.
#pragma once
#include <cstddef>
#include <memory>
#include <mutex>

namespace vmzim::crypto {

// The outcome of a private operation.
enum class PrivateResult {
  Done,      // the result is written and checked
  NotAKey,   // (n, d) is no RSA key for e = 65537, or a result failed its check
  NoRandom,  // the random source failed: nothing was computed
};

class PrivateKeyState {
 public:
  PrivateKeyState() noexcept;
  ~PrivateKeyState();
  // A copy keeps nothing of the original's state.
  PrivateKeyState(const PrivateKeyState&) noexcept;
  PrivateKeyState& operator=(const PrivateKeyState& other) noexcept;
  PrivateKeyState(PrivateKeyState&& other) noexcept;
  PrivateKeyState& operator=(PrivateKeyState&& other) noexcept;

  // Wipes what is kept; the next private operation recovers it again.
  void Forget() noexcept;
  // True when factors are kept (for tests).
  bool KeepsFactors() const noexcept;

  // What is kept, per backend; defined where the backends are.
  struct Kept;
  // Runs use(kept) under the state's lock, making the kept state first.
  // False when there is no memory for it (use does not run).
  template <class Use>
  bool With(Use&& use) noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!kept_ && !Make()) return false;
    use(*kept_);
    return true;
  }

 private:
  bool Make() noexcept;
  mutable std::mutex mutex_;
  std::unique_ptr<Kept> kept_;
};

// For tests: how many PrivateKeyStates of the process hold kept state now
// (made by a private operation, not yet forgotten or destroyed).
std::size_t CountKeptPrivateStates() noexcept;

}  // namespace vmzim::crypto
