/*
 * Implements the number operations on libgcrypt integers. Word operands become secure integers
 * through SecretWord before they meet a number, and byte buffers that held a value are wiped after
 * use. ExactSquareRoot is built from the other operations, above all Divide, which tolerates
 * results that alias its operands.
 */
#include "crypto/gcrypt_arithmetic.h"

#include "crypto/rsa_arithmetic.h"
#include "support/wipe.h"

namespace vmzim::crypto {

namespace {

// A secure integer holding w; gcry_mpi_set_ui would make an ordinary one.
Mpi SecretWord(std::uint64_t w) noexcept {
  std::uint8_t bytes[8];
  // Fills from the last byte backwards to get big-endian order: 0x0102 ends in the bytes 01 02.
  for (int i = 7; i >= 0; --i, w >>= 8) bytes[i] = static_cast<std::uint8_t>(w);
  Mpi value = SecretMpiFromBytes(bytes, sizeof bytes);
  support::Wipe(bytes, sizeof bytes);
  return value;
}

}  // namespace

void GcryptArithmetic::Load(Number& r, std::span<const std::uint8_t> bigEndian) noexcept {
  r.value_ = SecretMpiFromBytes(bigEndian.data(), bigEndian.size());
}

void GcryptArithmetic::Store(const Number& v, std::span<std::uint8_t> out) noexcept {
  MpiToBytes(v.get(), out.data(), out.size());
}

void GcryptArithmetic::SetWord(Number& r, std::uint64_t w) noexcept { r.value_ = SecretWord(w); }

int GcryptArithmetic::CompareWord(const Number& a, std::uint64_t w) const noexcept {
  const Mpi word = SecretWord(w);
  return gcry_mpi_cmp(a.get(), word.get());
}

void GcryptArithmetic::AddWord(Number& r, const Number& a, std::uint64_t w) noexcept {
  const Mpi word = SecretWord(w);
  gcry_mpi_add(r.get(), a.get(), word.get());
}

void GcryptArithmetic::SubWord(Number& r, const Number& a, std::uint64_t w) noexcept {
  const Mpi word = SecretWord(w);
  gcry_mpi_sub(r.get(), a.get(), word.get());
}

void GcryptArithmetic::MulWord(Number& r, const Number& a, std::uint64_t w) noexcept {
  const Mpi word = SecretWord(w);
  gcry_mpi_mul(r.get(), a.get(), word.get());
}

// Counts up to the lowest set bit: 12 (binary 1100) gives 2. Zero has no set bit and gives 0, the
// same as an odd number.
unsigned GcryptArithmetic::TrailingZeroBits(const Number& a) const noexcept {
  const unsigned bits = gcry_mpi_get_nbits(a.get());
  for (unsigned i = 0; i < bits; ++i) {
    if (gcry_mpi_test_bit(a.get(), i)) return i;
  }
  return 0;
}

void GcryptArithmetic::Divide(Number* quotient, Number* remainder, const Number& a,
                              const Number& b) noexcept {
  // Operands are never negative here, so truncation is floor division. The
  // results go to fresh integers first, so they may alias the operands.
  Number q;
  Number r;
  gcry_mpi_div(q.get(), r.get(), a.get(), b.get(), 0);
  if (quotient != nullptr) Swap(*quotient, q);
  if (remainder != nullptr) Swap(*remainder, r);
}

std::uint64_t GcryptArithmetic::ModWord(const Number& a, std::uint64_t w) const noexcept {
  const Mpi word = SecretWord(w);
  const Mpi rest = NewSecretMpi();
  gcry_mpi_mod(rest.get(), a.get(), word.get());
  std::uint8_t bytes[8];
  // The remainder is below w, so eight bytes are enough to hold it.
  MpiToBytes(rest.get(), bytes, sizeof bytes);
  std::uint64_t value = 0;
  for (const std::uint8_t b : bytes) value = value << 8 | b;
  support::Wipe(bytes, sizeof bytes);
  return value;
}

// r receives the rounded-down root even when the result is false. For a = 10 the start is 4, the
// next value is (2 + 4) / 2 = 3, then 3 again; 9 is not 10, so it returns false with r = 3. r must
// not be a, which is still compared after r is written.
bool GcryptArithmetic::ExactSquareRoot(Number& r, const Number& a) noexcept {
  // Zero would drive x to 0 and the next round would divide by it.
  if (IsZero(a)) {
    SetWord(r, 0);
    return true;
  }
  // x0 = 2^ceil(bits / 2) >= sqrt(a); x' = (x + a / x) / 2 falls to floor(sqrt(a)).
  Number x;
  Number next;
  SetWord(x, 1);
  gcry_mpi_lshift(x.get(), x.get(), (gcry_mpi_get_nbits(a.get()) + 1) / 2);
  for (;;) {
    Divide(&next, nullptr, a, x);
    Add(next, next, x);
    ShiftRight(next, next, 1);
    // Stops at the first value that does not fall. Waiting for two equal values could loop
    // forever: for a = 3 the steps alternate between 1 and 2.
    if (Compare(next, x) >= 0) break;
    Swap(x, next);
  }
  Swap(r, x);
  Number square;
  Mul(square, r, r);
  return Compare(square, a) == 0;
}

void GcryptArithmetic::PowerPublic(Number& r, const Number& base, const Number& modulus) noexcept {
  PublicExponentiation(r.get(), base.get(), modulus.get());
}

}  // namespace vmzim::crypto
