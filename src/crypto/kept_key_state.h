// What the private operation keeps for one key between calls, on one
// integer backend: the key in CRT form and the next blinding pair. Private
// to src/crypto; the key's PrivateKeyState holds one per backend.
#pragma once
#include <optional>

#include "crypto/rsa_factors.h"

namespace vmzim::crypto {

// How much of a key's state a call found kept.
enum class KeptState { None, Key, KeyAndPair };

template <class A>
class KeptKeyState {
 public:
  using N = typename A::Number;
  // A kept pair is squared for each use and drawn afresh after this many.
  static constexpr unsigned kPairUses = 32;

  // The kept CRT key and, unless its pair is used up, the pair for this
  // call; the kept pair moves on to its square. None when nothing is kept
  // or what is kept belongs to another (n, d).
  KeptState Take(A& a, const N& n, const N& d, rsa_private::CrtKey<A>& key, N& rPower,
                 N& rInverse) noexcept {
    if (!state_ || a.Compare(state_->n, n) != 0 || a.Compare(state_->d, d) != 0) {
      return KeptState::None;
    }
    CopyKey(a, key, state_->key);
    if (uses_ >= kPairUses) return KeptState::Key;
    ++uses_;
    a.Copy(rPower, state_->rPower);
    a.Copy(rInverse, state_->rInverse);
    a.MulMod(state_->rPower, rPower, rPower, n);
    a.MulMod(state_->rInverse, rInverse, rInverse, n);
    return KeptState::KeyAndPair;
  }

  // Keeps key for (n, d), with the square of the pair this call uses as the
  // next one.
  void Keep(A& a, const N& n, const N& d, const rsa_private::CrtKey<A>& key, const N& rPower,
            const N& rInverse) noexcept {
    if (!state_ || a.Compare(state_->n, n) != 0 || a.Compare(state_->d, d) != 0) {
      state_.reset();
      state_.emplace();
      a.Copy(state_->n, n);
      a.Copy(state_->d, d);
    }
    uses_ = 1;
    CopyKey(a, state_->key, key);
    a.MulMod(state_->rPower, rPower, rPower, n);
    a.MulMod(state_->rInverse, rInverse, rInverse, n);
  }

  // Drops what is kept (the backend's numbers wipe themselves).
  void Drop() noexcept {
    state_.reset();
    uses_ = 0;
  }
  bool Holds() const noexcept { return state_.has_value(); }

 private:
  struct State {
    N n, d, rPower, rInverse;
    rsa_private::CrtKey<A> key;
  };

  static void CopyKey(A& a, rsa_private::CrtKey<A>& to,
                      const rsa_private::CrtKey<A>& from) noexcept {
    a.Copy(to.p, from.p);
    a.Copy(to.q, from.q);
    a.Copy(to.dp, from.dp);
    a.Copy(to.dq, from.dq);
    a.Copy(to.qInverse, from.qInverse);
  }

  std::optional<State> state_;
  unsigned uses_ = 0;
};

}  // namespace vmzim::crypto
