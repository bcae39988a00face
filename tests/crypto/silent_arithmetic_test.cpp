// The side-channel-silent steps of the private operation give what the
// plain ones give, on both backends, at the edges where a fixed-length
// computation goes wrong: zero, one, m - 1 (the carry and the borrow of a
// sum or difference across the modulus), and a modulus whose top limb is
// small (values padded to its length).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/gcrypt_arithmetic.h"
#if VMZIM_HAVE_GMP
#include "crypto/gmp_arithmetic.h"
#endif

using namespace vmzim;
using namespace vmzim::crypto;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Hex(const std::string& hex) {
  Bytes bytes(96, 0);
  const std::size_t count = hex.size() / 2;
  for (std::size_t i = 0; i < count; ++i) {
    bytes[96 - count + i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  }
  return bytes;
}

// Two odd moduli: a full top limb, and a top limb of one bit.
const std::string kModuli[] = {
    "F1" + std::string(188, '3') + "4D",
    "01" + std::string(176, '0') + "0000A2C5",  // 2^712 + small, odd
};

template <class A>
void CheckSilentSteps(const char* backend) {
  A a;
  for (const std::string& modulus : kModuli) {
    typename A::Number m, one, mMinus1, mMinus2, zero, mid;
    a.Load(m, Hex(modulus));
    a.SetWord(zero, 0);
    a.SetWord(one, 1);
    a.SubWord(mMinus1, m, 1);
    a.SubWord(mMinus2, m, 2);
    a.ShiftRight(mid, m, 1);
    const typename A::Number* values[] = {&zero, &one, &mid, &mMinus2, &mMinus1};
    for (const auto* x : values) {
      for (const auto* y : values) {
        SCOPED_TRACE(std::string(backend) + " " + modulus.substr(0, 4));
        typename A::Number silent, plain;
        a.AddModSilent(silent, *x, *y, m);
        a.Add(plain, *x, *y);
        a.Mod(plain, plain, m);
        EXPECT_EQ(a.Compare(silent, plain), 0) << "sum";
        a.SubModSilent(silent, *x, *y, m);
        a.Add(plain, *x, m);
        a.Sub(plain, plain, *y);
        a.Mod(plain, plain, m);
        EXPECT_EQ(a.Compare(silent, plain), 0) << "difference";
        a.MulModSilent(silent, *x, *y, m);
        a.MulMod(plain, *x, *y, m);
        EXPECT_EQ(a.Compare(silent, plain), 0) << "product";
        EXPECT_EQ(a.EqualSilent(*x, *y, m), a.Compare(*x, *y) == 0);
      }
      typename A::Number silent, plain;
      a.PowerPublicSilent(silent, *x, m);
      a.PowerPublic(plain, *x, m);
      EXPECT_EQ(a.Compare(silent, plain), 0) << "power";
    }
  }
}

TEST(SilentArithmetic, GivesThePlainStepsResults) {
#if VMZIM_HAVE_GMP
  CheckSilentSteps<GmpArithmetic>("GMP");
#endif
  CheckSilentSteps<GcryptArithmetic>("libgcrypt");
}

}  // namespace
