/*
 * Checks signatures over 20-byte digests in three stages: building the ISO 9796 representative,
 * signing it with the private key, and verifying the result. Reference vectors fix the bytes of
 * each stage, and separate tests cover the layout, odd buffer sizes, altered input and a zero
 * modulus. The verifier's number tells which form matched: 1 the raw signature, 2 the reduced one,
 * 3 both, 0 neither.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/iso9796.h"
#include "crypto/rsa_blocks.h"
#include "crypto/rsa_test_vectors.h"
#include "crypto/test_bytes.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;

namespace {

using Digest = std::array<std::uint8_t, kDigestBytes>;

using test::Rsa;

// ISO/IEC 9796-1 shadow function, from the standard's permutation table.
std::uint8_t Shadow(std::uint8_t m) {
  // Each nibble is substituted on its own and keeps its place: 0x12 gives 0x35, from entries 1 and
  // 2.
  static constexpr std::uint8_t kPi[16] = {0xE, 0x3, 0x5, 0x8, 0x9, 0x4, 0x2, 0xF,
                                           0x0, 0xD, 0xB, 0x6, 0x7, 0xA, 0xC, 0x1};
  return static_cast<std::uint8_t>(kPi[m >> 4] << 4 | kPi[m & 0xF]);
}

TEST(Iso9796Representative, MatchesTheIndependentConstruction) {
  for (const RsaTestKey& key : kRsaTestKeys) {
    for (const SignatureCase& c : key.signatures) {
      const Digest digest = test::Block<kDigestBytes>(c.digest);
      RsaBlock ir{};
      BuildIso9796Representative(digest, kRsaBytes, key.representativeBits, ir.data());
      EXPECT_EQ(test::Hex(ir), c.representative) << key.name;
    }
  }
}

// Spells out the layout by hand. Each digest byte takes two bytes, its shadow and then itself, so
// one copy of the digest fills 40 bytes and the copies repeat towards the front.
TEST(Iso9796Representative, StructureFor767And759Bits) {
  const Digest digest = test::Block<kDigestBytes>("C0FFEE0123456789ABCDEF0011223344556677F3");
  RsaBlock ir{};
  BuildIso9796Representative(digest, kRsaBytes, 767, ir.data());
  // 767 bits in 96 bytes leave one zero bit in front, followed by the forced top bit.
  EXPECT_EQ(ir[0] & 0xC0, 0x40);  // 01xxxxxx
  EXPECT_EQ(ir[kRsaBytes - 1] & 0x0F, 0x06);
  // The last byte keeps the low nibble of the last digest byte and ends in 6: 0xF3 becomes 0x36.
  // The byte before it is still the shadow of the whole 0xF3.
  EXPECT_EQ(ir[kRsaBytes - 1] >> 4, digest[19] & 0x0F);
  EXPECT_EQ(ir[kRsaBytes - 2], Shadow(digest[19]));
  // For the first digest byte 0xC0 the shadow is 0x7E, so the marked byte is 0x7F here and the
  // plain 0x7E appears 40 bytes earlier.
  EXPECT_EQ(ir[kRsaBytes - 40], Shadow(digest[0]) ^ 0x01);  // the redundancy marker
  EXPECT_EQ(ir[kRsaBytes - 39], digest[0]);
  EXPECT_EQ(ir[kRsaBytes - 80], Shadow(digest[0]));  // the second copy has no marker

  // 759 bits leave nine leading zero bits: the whole first byte and the top bit of the second. The
  // same buffer is reused, so the zero also shows that the old first byte was overwritten.
  BuildIso9796Representative(digest, kRsaBytes, 759, ir.data());
  EXPECT_EQ(ir[0], 0x00);
  EXPECT_EQ(ir[1] & 0xC0, 0x40);
  EXPECT_EQ(ir[kRsaBytes - 1] & 0x0F, 0x06);
}

// Combines lengths and bit counts that need not fit each other, including zero and bit counts
// larger than the buffer.
TEST(Iso9796Representative, StaysInsideItsBufferForAnyLengthAndBits) {
  const Digest digest = test::Block<kDigestBytes>("0102030405060708090A0B0C0D0E0F1011121314");
  const std::size_t lengths[] = {0, 1, 2, 3, 19, 39, 40, 41, 96, 97, 130};
  const unsigned bitCounts[] = {0, 1, 7, 8, 9, 15, 16, 17, 100, 767, 768, 769, 2000};
  for (const std::size_t length : lengths) {
    for (const unsigned bits : bitCounts) {
      // Eight filler bytes follow the part handed over, and any change to them means a write past
      // the end.
      std::vector<std::uint8_t> buffer(length + 8, 0xEE);
      BuildIso9796Representative(digest, length, bits, buffer.data());
      for (std::size_t i = length; i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], 0xEE) << length << " bytes, " << bits << " bits";
      }
      // Exactly min(bits, 8 * length) significant bits, unless the top byte
      // is also the last one, which the final nibble 6 overwrites.
      const unsigned expected = std::min<unsigned>(bits, static_cast<unsigned>(8 * length));
      // With eight or fewer significant bits the top bit falls in the last byte, where the
      // trailing 6 decides the length. A case such as 130 bytes and 2000 bits is still checked,
      // against 1040.
      if (expected <= 8) continue;
      EXPECT_EQ(ModulusBitLength(buffer.data(), length), expected) << length << " bytes, " << bits;
    }
  }
}

// Signs each digest in both modes and feeds both results to the verifier.
TEST(SignDigest, BothModesMatchPythonAndVerifyWithTheirResults) {
  for (const RsaTestKey& key : kRsaTestKeys) {
    const RsaBlock n = Rsa(key.n);
    const RsaBlock d = Rsa(key.d);
    for (const SignatureCase& c : key.signatures) {
      const Digest digest = test::Block<kDigestBytes>(c.digest);
      RsaBlock raw{};
      RsaBlock reduced{};
      EXPECT_EQ(SignDigest(platform::SystemRandom(), nullptr, digest, kRsaBytes, n.data(), d.data(),
                           SignatureMode::Rsa, raw.data()),
                PrivateResult::Done);
      EXPECT_EQ(SignDigest(platform::SystemRandom(), nullptr, digest, kRsaBytes, n.data(), d.data(),
                           SignatureMode::Iso9796, reduced.data()),
                PrivateResult::Done);
      EXPECT_EQ(test::Hex(raw), c.raw) << key.name;
      EXPECT_EQ(test::Hex(reduced), c.reduced) << key.name;

      // The reduced form is the smaller of s and n - s. If the raw value lies above half the
      // modulus the two differ, and each verifies as its own form; otherwise they are the same
      // number and both give 3.
      EXPECT_EQ(VerifyDigestSignature(digest, kRsaBytes, n.data(), raw.data()),
                c.rawAboveHalf ? 1 : 3)
          << key.name;
      EXPECT_EQ(VerifyDigestSignature(digest, kRsaBytes, n.data(), reduced.data()),
                c.rawAboveHalf ? 2 : 3)
          << key.name;
    }
  }
}

TEST(VerifyDigestSignature, RejectsWrongDigestsAndChangedSignatures) {
  const RsaTestKey& key = kRsaTestKeys[0];
  const RsaBlock n = Rsa(key.n);
  for (const SignatureCase& c : key.signatures) {
    const Digest digest = test::Block<kDigestBytes>(c.digest);
    Digest otherDigest = digest;
    otherDigest[7] ^= 0x10;
    // Taken afresh for each case, since one bit of it is flipped below; the first check pairs the
    // unchanged signature with a wrong digest, the second the right digest with a changed
    // signature.
    RsaBlock signature = Rsa(c.reduced);
    EXPECT_EQ(VerifyDigestSignature(otherDigest, kRsaBytes, n.data(), signature.data()), 0);
    signature[50] ^= 0x01;
    EXPECT_EQ(VerifyDigestSignature(digest, kRsaBytes, n.data(), signature.data()), 0);
  }
  RsaBlock huge;
  huge.fill(0xFF);  // above n: reduced, and no signature
  EXPECT_EQ(VerifyDigestSignature(test::Block<kDigestBytes>(key.signatures[0].digest), kRsaBytes,
                                  n.data(), huge.data()),
            0);
}

// A zero modulus is refused as no key. The output is pre-filled with 0xEE, so finding zeros proves
// that the failing call cleared it and left nothing of the old content.
TEST(SignDigest, ZeroModulusFailsWithZeroBytesThatVerifyWith0) {
  const RsaBlock zero{};
  const RsaBlock d = Rsa(kRsaTestKeys[0].d);
  const Digest digest{};
  RsaBlock signature;
  signature.fill(0xEE);
  EXPECT_EQ(SignDigest(platform::SystemRandom(), nullptr, digest, kRsaBytes, zero.data(), d.data(),
                       SignatureMode::Iso9796, signature.data()),
            PrivateResult::NotAKey);
  EXPECT_EQ(signature, zero);
  // Zero bytes under a zero modulus must not count as a match, although the failed signing call
  // produced exactly these bytes.
  EXPECT_EQ(VerifyDigestSignature(digest, kRsaBytes, zero.data(), signature.data()), 0);
}

}  // namespace
