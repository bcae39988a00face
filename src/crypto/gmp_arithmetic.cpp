#include "crypto/gmp_arithmetic.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "crypto/rsa_arithmetic.h"
#include "platform/secret_pool.h"
#include "support/wipe.h"

namespace vmzim::crypto {

namespace {

// Room for a product of two 1024-bit numbers and a little more, so that the
// operations here never make GMP reallocate a number.
constexpr mp_bitcnt_t kNumberBits = 2176;

// GMP's memory functions are process-wide, and a host (or another library
// in it) may use GMP too. The pool's functions are installed once: every
// number GMP allocates from then on lives in the secret-memory pool
// (locked, out of core dumps, wiped when freed). Blocks allocated before,
// through the functions found then, are freed by those. When this module
// is unloaded the functions found before are put back, provided nobody has
// replaced them since; blocks of the pool still held stay valid, since the
// pool never unmaps a chunk.
struct MemoryFunctions {
  void* (*allocate)(std::size_t) = nullptr;
  void* (*reallocate)(void*, std::size_t, std::size_t) = nullptr;
  void (*release)(void*, std::size_t) = nullptr;
};
MemoryFunctions previous;

void* PoolAllocate(std::size_t size) {
  void* block = platform::AllocateSecretBlock(size);
  if (block == nullptr) std::abort();  // as GMP's own allocator does when memory runs out
  return block;
}

void PoolFree(void* block, std::size_t size) {
  if (block == nullptr) return;
  if (platform::IsSecretBlock(block)) {
    platform::ReleaseSecretBlock(block);  // wipes
    return;
  }
  support::Wipe(block, size);
  previous.release(block, size);
}

// A block never grows in place: the new one is a copy, the old one wiped.
void* PoolReallocate(void* block, std::size_t oldSize, std::size_t newSize) {
  void* grown = PoolAllocate(newSize);
  if (block != nullptr) {
    std::memcpy(grown, block, oldSize < newSize ? oldSize : newSize);
    PoolFree(block, oldSize);
  }
  return grown;
}

struct PoolAllocator {
  PoolAllocator() {
    mp_get_memory_functions(&previous.allocate, &previous.reallocate, &previous.release);
    mp_set_memory_functions(PoolAllocate, PoolReallocate, PoolFree);
  }
  ~PoolAllocator() {
    MemoryFunctions current;
    mp_get_memory_functions(&current.allocate, &current.reallocate, &current.release);
    if (current.allocate == PoolAllocate && current.reallocate == PoolReallocate &&
        current.release == PoolFree) {
      mp_set_memory_functions(previous.allocate, previous.reallocate, previous.release);
    }
  }
};

void EnsurePoolAllocator() noexcept {
  static const PoolAllocator allocator;
  static_cast<void>(allocator);
}

// mpz_powm_sec takes its scratch space (powers of the base, partial
// results) from GMP's temporary allocation, which is the stack at these
// sizes, out of the pool's reach. After each exponentiation with
// a secret exponent the stack below the caller is overwritten; 16 KiB is
// several times the scratch a 1024-bit modulus needs.
constexpr std::size_t kStackWipeBytes = 16384;

[[gnu::noinline]] void WipeStackBelow() noexcept {
  unsigned char area[kStackWipeBytes];
  support::Wipe(area, sizeof area);
}

// GMP's unsigned long is 64 bits on the platforms that have it here; the
// word helpers go through mpz_import where it is not.
constexpr bool kLongIsWord = sizeof(unsigned long) >= sizeof(std::uint64_t);

}  // namespace

GmpArithmetic::Number::Number() noexcept { mpz_init2(value_, kNumberBits); }

GmpArithmetic::Number::~Number() { mpz_clear(value_); }

GmpArithmetic::GmpArithmetic() noexcept { EnsurePoolAllocator(); }

void GmpArithmetic::Load(Number& r, std::span<const std::uint8_t> bigEndian) noexcept {
  mpz_import(r.get(), bigEndian.size(), 1, 1, 1, 0, bigEndian.data());
}

void GmpArithmetic::Store(const Number& v, std::span<std::uint8_t> out) noexcept {
  if (out.empty()) return;
  std::memset(out.data(), 0, out.size());
  Number low;
  mpz_tdiv_r_2exp(low.get(), v.get(), 8 * out.size());
  if (mpz_sgn(low.get()) == 0) return;
  const std::size_t needed = (mpz_sizeinbase(low.get(), 2) + 7) / 8;
  std::size_t written = 0;
  mpz_export(out.data() + (out.size() - needed), &written, 1, 1, 1, 0, low.get());
}

void GmpArithmetic::SetWord(Number& r, std::uint64_t w) noexcept {
  if constexpr (kLongIsWord) {
    mpz_set_ui(r.get(), static_cast<unsigned long>(w));
  } else {
    mpz_import(r.get(), 1, 1, sizeof w, 0, 0, &w);
  }
}

int GmpArithmetic::CompareWord(const Number& a, std::uint64_t w) const noexcept {
  if constexpr (kLongIsWord) return mpz_cmp_ui(a.get(), static_cast<unsigned long>(w));
  Number word;
  mpz_import(word.get(), 1, 1, sizeof w, 0, 0, &w);
  return mpz_cmp(a.get(), word.get());
}

void GmpArithmetic::AddWord(Number& r, const Number& a, std::uint64_t w) noexcept {
  Number word;
  SetWord(word, w);
  mpz_add(r.get(), a.get(), word.get());
}

void GmpArithmetic::SubWord(Number& r, const Number& a, std::uint64_t w) noexcept {
  Number word;
  SetWord(word, w);
  mpz_sub(r.get(), a.get(), word.get());
}

void GmpArithmetic::MulWord(Number& r, const Number& a, std::uint64_t w) noexcept {
  Number word;
  SetWord(word, w);
  mpz_mul(r.get(), a.get(), word.get());
}

void GmpArithmetic::ShiftRight(Number& r, const Number& a, unsigned bits) noexcept {
  mpz_fdiv_q_2exp(r.get(), a.get(), bits);
}

unsigned GmpArithmetic::TrailingZeroBits(const Number& a) const noexcept {
  return mpz_sgn(a.get()) == 0 ? 0 : static_cast<unsigned>(mpz_scan1(a.get(), 0));
}

void GmpArithmetic::Divide(Number* quotient, Number* remainder, const Number& a,
                           const Number& b) noexcept {
  Number q;
  Number r;
  mpz_fdiv_qr(q.get(), r.get(), a.get(), b.get());
  if (quotient != nullptr) mpz_swap(quotient->get(), q.get());
  if (remainder != nullptr) mpz_swap(remainder->get(), r.get());
}

std::uint64_t GmpArithmetic::ModWord(const Number& a, std::uint64_t w) const noexcept {
  Number word;
  Number rest;
  mpz_import(word.get(), 1, 1, sizeof w, 0, 0, &w);
  mpz_mod(rest.get(), a.get(), word.get());
  std::uint64_t value = 0;
  mpz_export(&value, nullptr, 1, sizeof value, 0, 0, rest.get());
  return value;
}

void GmpArithmetic::MulMod(Number& r, const Number& a, const Number& b, const Number& m) noexcept {
  mpz_mul(r.get(), a.get(), b.get());
  mpz_mod(r.get(), r.get(), m.get());
}

bool GmpArithmetic::ExactSquareRoot(Number& r, const Number& a) noexcept {
  Number rest;
  mpz_sqrtrem(r.get(), rest.get(), a.get());
  return mpz_sgn(rest.get()) == 0;
}

bool GmpArithmetic::Invert(Number& r, const Number& a, const Number& m) noexcept {
  return mpz_invert(r.get(), a.get(), m.get()) != 0;
}

void GmpArithmetic::PowerSecret(Number& r, const Number& base, const Number& exponent,
                                const Number& modulus) noexcept {
  mpz_powm_sec(r.get(), base.get(), exponent.get(), modulus.get());
  WipeStackBelow();
}

void GmpArithmetic::PowerPublic(Number& r, const Number& base, const Number& modulus) noexcept {
  Number e;
  SetWord(e, kPublicExponent);
  mpz_powm(r.get(), base.get(), e.get(), modulus.get());
}

namespace {

// v's limbs in n limbs (v < 2^(n limbs)), zero-padded, in storage from the
// pool that holder frees and wipes.
const mp_limb_t* Padded(GmpArithmetic::Number& holder, const GmpArithmetic::Number& v,
                        mp_size_t n) noexcept {
  mp_limb_t* limbs = mpz_limbs_write(holder.get(), n);
  const mp_size_t size = static_cast<mp_size_t>(mpz_size(v.get()));
  const mp_limb_t* from = mpz_limbs_read(v.get());
  for (mp_size_t i = 0; i < n; ++i) limbs[i] = i < size ? from[i] : 0;
  return limbs;
}

// r = the n limbs at limbs.
void SetLimbs(GmpArithmetic::Number& r, const mp_limb_t* limbs, mp_size_t n) noexcept {
  mp_limb_t* to = mpz_limbs_write(r.get(), n);
  for (mp_size_t i = 0; i < n; ++i) to[i] = limbs[i];
  mpz_limbs_finish(r.get(), n);
}

mp_limb_t* Scratch(GmpArithmetic::Number& holder, mp_size_t n) noexcept {
  return mpz_limbs_write(holder.get(), n > 0 ? n : 1);
}

}  // namespace

void GmpArithmetic::MulModSilent(Number& r, const Number& a, const Number& b,
                                 const Number& m) noexcept {
  const auto n = static_cast<mp_size_t>(mpz_size(m.get()));
  Number ah, bh, ph, th;
  const mp_limb_t* ap = Padded(ah, a, n);
  const mp_limb_t* bp = Padded(bh, b, n);
  mp_limb_t* product = Scratch(ph, 2 * n);
  const mp_size_t itch = std::max(mpn_sec_mul_itch(n, n), mpn_sec_div_r_itch(2 * n, n));
  mp_limb_t* scratch = Scratch(th, itch);
  mpn_sec_mul(product, ap, n, bp, n, scratch);
  mpn_sec_div_r(product, 2 * n, mpz_limbs_read(m.get()), n, scratch);
  SetLimbs(r, product, n);
}

void GmpArithmetic::AddModSilent(Number& r, const Number& a, const Number& b,
                                 const Number& m) noexcept {
  const auto n = static_cast<mp_size_t>(mpz_size(m.get()));
  Number ah, bh, sh;
  const mp_limb_t* ap = Padded(ah, a, n);
  const mp_limb_t* bp = Padded(bh, b, n);
  mp_limb_t* sum = Scratch(sh, n);
  // a + b - m, and m back where that went below zero (a + b < m).
  const mp_limb_t carry = mpn_add_n(sum, ap, bp, n);
  const mp_limb_t borrow = mpn_sub_n(sum, sum, mpz_limbs_read(m.get()), n);
  mpn_cnd_add_n(borrow & (carry ^ 1), sum, sum, mpz_limbs_read(m.get()), n);
  SetLimbs(r, sum, n);
}

void GmpArithmetic::SubModSilent(Number& r, const Number& a, const Number& b,
                                 const Number& m) noexcept {
  const auto n = static_cast<mp_size_t>(mpz_size(m.get()));
  Number ah, bh, dh;
  const mp_limb_t* ap = Padded(ah, a, n);
  const mp_limb_t* bp = Padded(bh, b, n);
  mp_limb_t* difference = Scratch(dh, n);
  const mp_limb_t borrow = mpn_sub_n(difference, ap, bp, n);
  mpn_cnd_add_n(borrow, difference, difference, mpz_limbs_read(m.get()), n);
  SetLimbs(r, difference, n);
}

void GmpArithmetic::PowerPublicSilent(Number& r, const Number& base, const Number& m) noexcept {
  const auto n = static_cast<mp_size_t>(mpz_size(m.get()));
  Number bh, rh, th;
  const mp_limb_t* bp = Padded(bh, base, n);
  const mp_limb_t exponent = kPublicExponent;
  constexpr mp_bitcnt_t kExponentBits = 17;  // 65537 = 2^16 + 1
  mp_limb_t* result = Scratch(rh, n);
  mp_limb_t* scratch = Scratch(th, mpn_sec_powm_itch(n, kExponentBits, n));
  mpn_sec_powm(result, bp, n, &exponent, kExponentBits, mpz_limbs_read(m.get()), n, scratch);
  SetLimbs(r, result, n);
}

bool GmpArithmetic::EqualSilent(const Number& a, const Number& b, const Number& m) const noexcept {
  const auto n = static_cast<mp_size_t>(mpz_size(m.get()));
  Number ah, bh;
  const mp_limb_t* ap = Padded(ah, a, n);
  const mp_limb_t* bp = Padded(bh, b, n);
  mp_limb_t differ = 0;
  for (mp_size_t i = 0; i < n; ++i) differ |= ap[i] ^ bp[i];
  return differ == 0;
}

}  // namespace vmzim::crypto
