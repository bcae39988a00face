#include "crypto/fermat_test.h"

#include <cstdint>

#include "support/wipe.h"

namespace vmzim::crypto {

namespace {

#if defined(__SIZEOF_INT128__)
using Limb = std::uint64_t;
using WideLimb = unsigned __int128;
#else
using Limb = std::uint32_t;
using WideLimb = std::uint64_t;
#endif
constexpr unsigned kLimbBits = 8 * sizeof(Limb);
constexpr unsigned kMaxBits = 2048;
constexpr std::size_t kMaxLimbs = kMaxBits / kLimbBits;
// The primes of RSA-768 keys get loops of a length known at compile time.
constexpr std::size_t kKeyPrimeLimbs = 384 / kLimbBits;

// A limb count known at compile time (unrolled loops) or at run time.
template <std::size_t K>
struct FixedLimbs {
  static constexpr std::size_t k = K;
};
struct RuntimeLimbs {
  std::size_t k;
};

// Arithmetic modulo an odd a (least significant limb first), in Montgomery
// form with R = 2^(kLimbBits * k), and its scratch space.
struct Montgomery {
  Limb modulus[kMaxLimbs] = {};
  Limb inverse = 0;  // -a^-1 mod 2^kLimbBits
  Limb product[kMaxLimbs + 2] = {};
  Limb reduced[kMaxLimbs] = {};
  Limb doubled[kMaxLimbs] = {};
  Limb power[kMaxLimbs] = {};
  Limb two[kMaxLimbs] = {};

  ~Montgomery() {
    support::Wipe(modulus, sizeof modulus);
    support::Wipe(product, sizeof product);
    support::Wipe(reduced, sizeof reduced);
    support::Wipe(doubled, sizeof doubled);
    support::Wipe(power, sizeof power);
    support::Wipe(two, sizeof two);
  }
};

// mask is all ones or all zeros: out = mask ? a : b.
template <typename Size>
void Select(Size size, Limb mask, const Limb* a, const Limb* b, Limb* out) noexcept {
  for (std::size_t i = 0; i < size.k; ++i) out[i] = (a[i] & mask) | (b[i] & ~mask);
}

// out = x - a over k limbs; returns the borrow (0 or 1).
template <typename Size>
Limb Subtract(Size size, const Limb* x, const Limb* a, Limb* out) noexcept {
  Limb borrow = 0;
  for (std::size_t i = 0; i < size.k; ++i) {
    const WideLimb difference = WideLimb{x[i]} - a[i] - borrow;
    out[i] = static_cast<Limb>(difference);
    borrow = static_cast<Limb>(difference >> kLimbBits) & 1;
  }
  return borrow;
}

// out = x * y / R mod a, fully reduced, for x, y < a (CIOS method).
template <typename Size>
void Multiply(Size size, const Limb* x, const Limb* y, Limb* out, Montgomery& m) noexcept {
  const std::size_t k = size.k;
  const Limb* const a = m.modulus;
  const Limb inverse = m.inverse;
  Limb* const t = m.product;
  for (std::size_t i = 0; i < k + 2; ++i) t[i] = 0;
  for (std::size_t i = 0; i < k; ++i) {
    Limb carry = 0;
    for (std::size_t j = 0; j < k; ++j) {
      const WideLimb sum = WideLimb{x[j]} * y[i] + t[j] + carry;
      t[j] = static_cast<Limb>(sum);
      carry = static_cast<Limb>(sum >> kLimbBits);
    }
    WideLimb sum = WideLimb{t[k]} + carry;
    t[k] = static_cast<Limb>(sum);
    t[k + 1] = static_cast<Limb>(sum >> kLimbBits);

    const Limb factor = t[0] * inverse;
    sum = WideLimb{factor} * a[0] + t[0];
    carry = static_cast<Limb>(sum >> kLimbBits);
    for (std::size_t j = 1; j < k; ++j) {
      sum = WideLimb{factor} * a[j] + t[j] + carry;
      t[j - 1] = static_cast<Limb>(sum);
      carry = static_cast<Limb>(sum >> kLimbBits);
    }
    sum = WideLimb{t[k]} + carry;
    t[k - 1] = static_cast<Limb>(sum);
    t[k] = t[k + 1] + static_cast<Limb>(sum >> kLimbBits);
  }
  // t < 2a: subtract a unless that borrows beyond t's top limb.
  const Limb borrow = Subtract(size, t, a, m.reduced);
  const Limb keep = static_cast<Limb>(0) - (borrow & (t[k] ^ 1) & 1);
  Select(size, keep, t, m.reduced, out);
}

// out = 2 x mod a, for x < a.
template <typename Size>
void Double(Size size, const Limb* x, Limb* out, Montgomery& m) noexcept {
  Limb carry = 0;
  for (std::size_t i = 0; i < size.k; ++i) {
    m.doubled[i] = static_cast<Limb>(x[i] << 1) | carry;
    carry = x[i] >> (kLimbBits - 1);
  }
  const Limb borrow = Subtract(size, m.doubled, m.modulus, m.reduced);
  const Limb keep = static_cast<Limb>(0) - (borrow & (carry ^ 1));
  Select(size, keep, m.doubled, m.reduced, out);
}

// 2^a mod a = 2, with the modulus loaded into m.
template <typename Size>
bool FermatBase2(Size size, Montgomery& m) noexcept {
  const std::size_t k = size.k;
  Limb* const x = m.power;
  // 1 in Montgomery form, R mod a: R - a when a's top bit is set, else 1
  // doubled as often as R has bits.
  if ((m.modulus[k - 1] >> (kLimbBits - 1)) != 0) {
    Limb borrow = 0;
    for (std::size_t i = 0; i < k; ++i) {
      const WideLimb difference = WideLimb{0} - m.modulus[i] - borrow;
      x[i] = static_cast<Limb>(difference);
      borrow = static_cast<Limb>(difference >> kLimbBits) & 1;
    }
  } else {
    for (std::size_t i = 0; i < k; ++i) x[i] = 0;
    x[0] = 1;
    for (std::size_t i = 0; i < k * kLimbBits; ++i) Double(size, x, x, m);
  }
  Double(size, x, m.two, m);

  // Left to right over the bits of a: square, then double where the bit is set.
  for (std::size_t bit = k * kLimbBits; bit-- > 0;) {
    Multiply(size, x, x, x, m);
    Double(size, x, m.doubled, m);
    const Limb set = static_cast<Limb>(0) - ((m.modulus[bit / kLimbBits] >> (bit % kLimbBits)) & 1);
    Select(size, set, m.doubled, x, x);
  }
  Limb difference = 0;
  for (std::size_t i = 0; i < k; ++i) difference |= x[i] ^ m.two[i];
  return difference == 0;
}

// Loads a (k limbs) into m.
void Load(gcry_mpi_t a, std::size_t k, Montgomery& m) noexcept {
  constexpr std::size_t kMaxBytes = kMaxBits / 8;
  std::uint8_t bytes[kMaxBytes];
  const std::size_t length = k * sizeof(Limb);
  MpiToBytes(a, bytes, length);
  for (std::size_t i = 0; i < k; ++i) {
    const std::uint8_t* source = bytes + length - (i + 1) * sizeof(Limb);  // big-endian limb i
    Limb limb = 0;
    for (std::size_t b = 0; b < sizeof(Limb); ++b) limb = static_cast<Limb>(limb << 8) | source[b];
    m.modulus[i] = limb;
  }
  support::Wipe(bytes, sizeof bytes);
  // Newton's iteration doubles the correct low bits of a0^-1 each step,
  // starting from 3 correct bits for an odd a0 (x0 = a0).
  const Limb a0 = m.modulus[0];
  Limb x = a0;
  for (int i = 0; i < 6; ++i) x = static_cast<Limb>(x * (static_cast<Limb>(2) - a0 * x));
  m.inverse = static_cast<Limb>(0) - x;
}

}  // namespace

bool PassesFermatTestBase2(gcry_mpi_t a) noexcept {
  const unsigned bits = gcry_mpi_get_nbits(a);
  if (bits > kMaxBits) {
    const Mpi two = MpiFromUnsigned(2);
    const Mpi power = NewSecretMpi();
    gcry_mpi_powm(power.get(), two.get(), a, a);
    return gcry_mpi_cmp_ui(power.get(), 2) == 0;
  }
  const std::size_t k = (bits + kLimbBits - 1) / kLimbBits;
  Montgomery m;
  Load(a, k, m);
  if (k == kKeyPrimeLimbs) return FermatBase2(FixedLimbs<kKeyPrimeLimbs>{}, m);
  return FermatBase2(RuntimeLimbs{k}, m);
}

}  // namespace vmzim::crypto
