// The private RSA operation's integers on GMP (builds that have it). Every
// number lives in limbs that GMP allocates from the secret-memory pool
// (locked, out of core dumps, wiped when freed); the exponentiation is GMP's
// side-channel-silent one. Private to src/crypto.
#pragma once
#include <gmp.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace vmzim::crypto {

class GmpArithmetic {
 public:
  // An integer of up to some 2000 bits without reallocation; wiped and freed
  // when dropped.
  class Number {
   public:
    Number() noexcept;
    ~Number();
    Number(const Number&) = delete;
    Number& operator=(const Number&) = delete;
    mpz_ptr get() noexcept { return value_; }
    mpz_srcptr get() const noexcept { return value_; }

   private:
    mpz_t value_;
  };

  // Installs the pool as GMP's allocator on first use.
  GmpArithmetic() noexcept;

  void Load(Number& r, std::span<const std::uint8_t> bigEndian) noexcept;
  // The low out.size() bytes of v, big-endian with leading zeros.
  void Store(const Number& v, std::span<std::uint8_t> out) noexcept;
  void SetWord(Number& r, std::uint64_t w) noexcept;
  void Copy(Number& r, const Number& a) noexcept { mpz_set(r.get(), a.get()); }
  void Swap(Number& a, Number& b) noexcept { mpz_swap(a.get(), b.get()); }

  bool IsZero(const Number& a) const noexcept { return mpz_sgn(a.get()) == 0; }
  bool IsOdd(const Number& a) const noexcept { return mpz_odd_p(a.get()) != 0; }
  int Compare(const Number& a, const Number& b) const noexcept { return mpz_cmp(a.get(), b.get()); }
  int CompareWord(const Number& a, std::uint64_t w) const noexcept;

  void Add(Number& r, const Number& a, const Number& b) noexcept {
    mpz_add(r.get(), a.get(), b.get());
  }
  // a >= b.
  void Sub(Number& r, const Number& a, const Number& b) noexcept {
    mpz_sub(r.get(), a.get(), b.get());
  }
  void Mul(Number& r, const Number& a, const Number& b) noexcept {
    mpz_mul(r.get(), a.get(), b.get());
  }
  void AddWord(Number& r, const Number& a, std::uint64_t w) noexcept;
  // a >= w.
  void SubWord(Number& r, const Number& a, std::uint64_t w) noexcept;
  void MulWord(Number& r, const Number& a, std::uint64_t w) noexcept;
  void ShiftRight(Number& r, const Number& a, unsigned bits) noexcept;
  unsigned TrailingZeroBits(const Number& a) const noexcept;

  // Floor division by b > 0; either result may be null.
  void Divide(Number* quotient, Number* remainder, const Number& a, const Number& b) noexcept;
  void Mod(Number& r, const Number& a, const Number& m) noexcept {
    mpz_mod(r.get(), a.get(), m.get());
  }
  // a mod w for 0 < w < 2^63.
  std::uint64_t ModWord(const Number& a, std::uint64_t w) const noexcept;
  void MulMod(Number& r, const Number& a, const Number& b, const Number& m) noexcept;
  // r = floor(sqrt(a)); whether a is a square.
  bool ExactSquareRoot(Number& r, const Number& a) noexcept;
  void Gcd(Number& r, const Number& a, const Number& b) noexcept {
    mpz_gcd(r.get(), a.get(), b.get());
  }
  // r = a^-1 mod m; false when there is none.
  bool Invert(Number& r, const Number& a, const Number& m) noexcept;

  // r = base^exponent mod modulus in time and memory accesses independent of
  // the values: modulus odd, exponent > 0, base < modulus.
  void PowerSecret(Number& r, const Number& base, const Number& exponent,
                   const Number& modulus) noexcept;
  // r = base^65537 mod modulus.
  void PowerPublic(Number& r, const Number& base, const Number& modulus) noexcept;

  // The side-channel-silent steps around the exponentiation, for values
  // that are secret (the halves, the unblinded result): GMP's mpn_sec_*
  // functions on numbers of the modulus's length, so that time and memory
  // accesses depend on that length only, never on the values (a small
  // plaintext costs what a full-size one does). a, b < m; m odd for
  // PowerPublicSilent.
  void MulModSilent(Number& r, const Number& a, const Number& b, const Number& m) noexcept;
  void AddModSilent(Number& r, const Number& a, const Number& b, const Number& m) noexcept;
  void SubModSilent(Number& r, const Number& a, const Number& b, const Number& m) noexcept;
  void PowerPublicSilent(Number& r, const Number& base, const Number& m) noexcept;
  // a == b, looking at every limb of the modulus's length.
  bool EqualSilent(const Number& a, const Number& b, const Number& m) const noexcept;
};

}  // namespace vmzim::crypto
