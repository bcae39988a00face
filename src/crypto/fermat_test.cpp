#include "crypto/fermat_test.h"

#include <cstdint>

#include "support/wipe.h"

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

// Arithmetic modulo an odd a of k limbs (least significant limb first), in
// Montgomery form with R = 2^(kLimbBits * k).
struct Montgomery {
  std::size_t k = 0;
  Limb modulus[kMaxLimbs] = {};
  Limb inverse = 0;  // -a^-1 mod 2^kLimbBits

  // Scratch space of the operations below.
  Limb product[kMaxLimbs + 2] = {};
  Limb reduced[kMaxLimbs] = {};
  Limb doubled[kMaxLimbs] = {};

  ~Montgomery() {
    Wipe(modulus, sizeof modulus);
    Wipe(product, sizeof product);
    Wipe(reduced, sizeof reduced);
    Wipe(doubled, sizeof doubled);
  }
};

// mask is all ones or all zeros: out = mask ? a : b.
void Select(Limb mask, const Limb* a, const Limb* b, Limb* out, std::size_t k) noexcept {
  for (std::size_t i = 0; i < k; ++i) out[i] = (a[i] & mask) | (b[i] & ~mask);
}

// out = x - modulus over k limbs; returns the borrow (0 or 1).
Limb Subtract(const Limb* x, const Montgomery& m, Limb* out) noexcept {
  Limb borrow = 0;
  for (std::size_t i = 0; i < m.k; ++i) {
    const WideLimb difference = WideLimb{x[i]} - m.modulus[i] - borrow;
    out[i] = static_cast<Limb>(difference);
    borrow = static_cast<Limb>(difference >> kLimbBits) & 1;
  }
  return borrow;
}

// out = x * y / R mod a, fully reduced, for x, y < a (CIOS method).
void Multiply(const Limb* x, const Limb* y, Limb* out, Montgomery& m) noexcept {
  Limb* const t = m.product;
  const std::size_t k = m.k;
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

    const Limb factor = t[0] * m.inverse;
    sum = WideLimb{factor} * m.modulus[0] + t[0];
    carry = static_cast<Limb>(sum >> kLimbBits);
    for (std::size_t j = 1; j < k; ++j) {
      sum = WideLimb{factor} * m.modulus[j] + t[j] + carry;
      t[j - 1] = static_cast<Limb>(sum);
      carry = static_cast<Limb>(sum >> kLimbBits);
    }
    sum = WideLimb{t[k]} + carry;
    t[k - 1] = static_cast<Limb>(sum);
    t[k] = t[k + 1] + static_cast<Limb>(sum >> kLimbBits);
  }
  // t < 2a: subtract a unless that borrows beyond t's top limb.
  const Limb borrow = Subtract(t, m, m.reduced);
  const Limb keep = static_cast<Limb>(0) - (borrow & static_cast<Limb>(t[k] ^ 1) & 1);
  Select(keep, t, m.reduced, out, k);
}

// out = 2 x mod a, for x < a.
void Double(const Limb* x, Limb* out, Montgomery& m) noexcept {
  Limb* const doubled = m.doubled;
  Limb carry = 0;
  for (std::size_t i = 0; i < m.k; ++i) {
    doubled[i] = static_cast<Limb>(x[i] << 1) | carry;
    carry = x[i] >> (kLimbBits - 1);
  }
  const Limb borrow = Subtract(doubled, m, m.reduced);
  const Limb keep = static_cast<Limb>(0) - (borrow & (carry ^ 1));
  Select(keep, doubled, m.reduced, out, m.k);
}

// Loads a into m; false when it does not fit.
bool Load(gcry_mpi_t a, Montgomery& m) noexcept {
  const unsigned bits = gcry_mpi_get_nbits(a);
  if (bits > kMaxBits) return false;
  m.k = (bits + kLimbBits - 1) / kLimbBits;
  constexpr std::size_t kMaxBytes = kMaxBits / 8;
  std::uint8_t bytes[kMaxBytes];
  const std::size_t length = m.k * sizeof(Limb);
  MpiToBytes(a, bytes, length);
  for (std::size_t i = 0; i < m.k; ++i) {
    const std::uint8_t* source = bytes + length - (i + 1) * sizeof(Limb);  // big-endian limb i
    Limb limb = 0;
    for (std::size_t b = 0; b < sizeof(Limb); ++b) limb = static_cast<Limb>(limb << 8) | source[b];
    m.modulus[i] = limb;
  }
  Wipe(bytes, sizeof bytes);
  // Newton's iteration doubles the correct low bits of a0^-1 each step,
  // starting from 3 correct bits for an odd a0 (x0 = a0).
  const Limb a0 = m.modulus[0];
  Limb x = a0;
  for (int i = 0; i < 6; ++i) x = static_cast<Limb>(x * (static_cast<Limb>(2) - a0 * x));
  m.inverse = static_cast<Limb>(0) - x;
  return true;
}

}  // namespace

bool PassesFermatTestBase2(gcry_mpi_t a) noexcept {
  Montgomery m;
  if (!Load(a, m)) {
    const Mpi two = MpiFromUnsigned(2);
    const Mpi power = NewSecretMpi();
    gcry_mpi_powm(power.get(), two.get(), a, a);
    return gcry_mpi_cmp_ui(power.get(), 2) == 0;
  }
  const std::size_t k = m.k;
  // 1 in Montgomery form, R mod a, by doubling 1 as often as R has bits.
  Limb x[kMaxLimbs] = {};
  x[0] = 1;
  for (std::size_t i = 0; i < k * kLimbBits; ++i) Double(x, x, m);
  Limb two[kMaxLimbs];
  Double(x, two, m);

  // Left to right over the bits of a: square, then double where the bit is set.
  Limb doubled[kMaxLimbs] = {};
  for (std::size_t bit = k * kLimbBits; bit-- > 0;) {
    Multiply(x, x, x, m);
    Double(x, doubled, m);
    const Limb set = static_cast<Limb>(0) - ((m.modulus[bit / kLimbBits] >> (bit % kLimbBits)) & 1);
    Select(set, doubled, x, x, k);
  }
  Limb difference = 0;
  for (std::size_t i = 0; i < k; ++i) difference |= x[i] ^ two[i];
  Wipe(x, sizeof x);
  Wipe(two, sizeof two);
  Wipe(doubled, sizeof doubled);
  return difference == 0;
}
