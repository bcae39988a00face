// The private RSA operation's integers on libgcrypt, the backend of the
// builds without GMP; it builds everywhere. Every number is a secure integer
// (libgcrypt's secure memory, wiped when released), and the exponentiation
// is libgcrypt's with a secure exponent. Private to src/crypto.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "crypto/gcrypt_library.h"

namespace vmzim::crypto {

class GcryptArithmetic {
 public:
  class Number {
   public:
    Number() noexcept : value_(NewSecretMpi()) {}
    Number(const Number&) = delete;
    Number& operator=(const Number&) = delete;
    gcry_mpi_t get() const noexcept { return value_.get(); }

   private:
    friend class GcryptArithmetic;
    Mpi value_;
  };

  GcryptArithmetic() noexcept { EnsureGcryptReady(); }

  void Load(Number& r, std::span<const std::uint8_t> bigEndian) noexcept;
  void Store(const Number& v, std::span<std::uint8_t> out) noexcept;
  void SetWord(Number& r, std::uint64_t w) noexcept;
  void Copy(Number& r, const Number& a) noexcept { gcry_mpi_set(r.get(), a.get()); }
  void Swap(Number& a, Number& b) noexcept { a.value_.swap(b.value_); }

  bool IsZero(const Number& a) const noexcept { return MpiIsZero(a.get()); }
  bool IsOdd(const Number& a) const noexcept { return gcry_mpi_test_bit(a.get(), 0) != 0; }
  int Compare(const Number& a, const Number& b) const noexcept {
    return gcry_mpi_cmp(a.get(), b.get());
  }
  int CompareWord(const Number& a, std::uint64_t w) const noexcept;

  void Add(Number& r, const Number& a, const Number& b) noexcept {
    gcry_mpi_add(r.get(), a.get(), b.get());
  }
  void Sub(Number& r, const Number& a, const Number& b) noexcept {
    gcry_mpi_sub(r.get(), a.get(), b.get());
  }
  void Mul(Number& r, const Number& a, const Number& b) noexcept {
    gcry_mpi_mul(r.get(), a.get(), b.get());
  }
  void AddWord(Number& r, const Number& a, std::uint64_t w) noexcept;
  void SubWord(Number& r, const Number& a, std::uint64_t w) noexcept;
  void MulWord(Number& r, const Number& a, std::uint64_t w) noexcept;
  void ShiftRight(Number& r, const Number& a, unsigned bits) noexcept {
    gcry_mpi_rshift(r.get(), a.get(), bits);
  }
  unsigned TrailingZeroBits(const Number& a) const noexcept;

  void Divide(Number* quotient, Number* remainder, const Number& a, const Number& b) noexcept;
  void Mod(Number& r, const Number& a, const Number& m) noexcept {
    gcry_mpi_mod(r.get(), a.get(), m.get());
  }
  std::uint64_t ModWord(const Number& a, std::uint64_t w) const noexcept;
  void MulMod(Number& r, const Number& a, const Number& b, const Number& m) noexcept {
    gcry_mpi_mulm(r.get(), a.get(), b.get(), m.get());
  }
  // Newton's iteration, from above.
  bool ExactSquareRoot(Number& r, const Number& a) noexcept;
  void Gcd(Number& r, const Number& a, const Number& b) noexcept {
    gcry_mpi_gcd(r.get(), a.get(), b.get());
  }
  bool Invert(Number& r, const Number& a, const Number& m) noexcept {
    return gcry_mpi_invm(r.get(), a.get(), m.get()) != 0;
  }

  void PowerSecret(Number& r, const Number& base, const Number& exponent,
                   const Number& modulus) noexcept {
    gcry_mpi_powm(r.get(), base.get(), exponent.get(), modulus.get());
  }
  void PowerPublic(Number& r, const Number& base, const Number& modulus) noexcept;

  // The steps that GmpArithmetic makes side-channel silent. libgcrypt's
  // public MPI functions have no constant-time multiplication, addition or
  // comparison, so here they are the plain ones: a build with GMP (every
  // build since GMP is in the Windows DLLs too) uses GmpArithmetic.
  void MulModSilent(Number& r, const Number& a, const Number& b, const Number& m) noexcept {
    MulMod(r, a, b, m);
  }
  void AddModSilent(Number& r, const Number& a, const Number& b, const Number& m) noexcept {
    gcry_mpi_addm(r.get(), a.get(), b.get(), m.get());
  }
  void SubModSilent(Number& r, const Number& a, const Number& b, const Number& m) noexcept {
    gcry_mpi_subm(r.get(), a.get(), b.get(), m.get());
  }
  void PowerPublicSilent(Number& r, const Number& base, const Number& m) noexcept {
    PowerPublic(r, base, m);
  }
  bool EqualSilent(const Number& a, const Number& b, const Number& /*m*/) const noexcept {
    return Compare(a, b) == 0;
  }
};

}  // namespace vmzim::crypto
