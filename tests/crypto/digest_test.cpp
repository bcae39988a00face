/*
 * Checks the two digests, RIPEMD-160 and MDC-2, and the DES parity helper against fixed answers.
 * Tables supply known message and digest pairs, while other tests compare two routes to the same
 * result: a message fed in pieces against one call, or a short block against its zero-filled form.
 * Digests are compared as upper-case hex, so a failure prints readable values. A RIPEMD-160
 * context needs Init before its first Update, and Final ends the message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/des_parity.h"
#include "crypto/mdc2.h"
#include "crypto/ripemd160.h"
#include "crypto/ripemd160_vectors.h"
#include "crypto/test_bytes.h"

using namespace vmzim;
using namespace vmzim::crypto;

namespace {

struct DigestCase {
  // A std::string carries its own length, so a message may contain zero bytes, as the nine-byte
  // row starting with \x00 does.
  std::string message;
  const char* expected;
};

TEST(Ripemd160, PublishedVectors) {
  for (const test::DigestVector& c : test::kRipemd160Vectors) {
    EXPECT_EQ(test::Hex(Ripemd160(c.message.data(), c.message.size())), c.digest)
        << c.message.size() << " bytes";
  }
}

// Cuts one 1000-byte message into equal pieces with a shorter last one: pieces of 63 give 15 full
// ones (945 bytes) and a rest of 55.
TEST(Ripemd160Context, PiecesGiveTheOneShotDigest) {
  std::vector<std::uint8_t> message(1000);
  for (std::size_t i = 0; i < message.size(); ++i)
    message[i] = static_cast<std::uint8_t>(i * 31 + 7);
  const Ripemd160Digest expected = Ripemd160(message.data(), message.size());
  // RIPEMD-160 works on 64-byte blocks, so these sizes fill a block byte by byte, stop just short
  // of it, match it, and run one byte over.
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65}}) {
    Ripemd160Context context;
    context.Init();
    for (std::size_t offset = 0; offset < message.size(); offset += piece) {
      context.Update(message.data() + offset, std::min(piece, message.size() - offset));
      context.Update(nullptr, 0);  // adds nothing
    }
    EXPECT_EQ(test::Hex(context.Final()), test::Hex(expected)) << "pieces of " << piece;
  }
}

// The second Init must drop the buffered "xyz" and its length; otherwise the result would be the
// digest of "xyzabc".
TEST(Ripemd160Context, InitStartsANewMessage) {
  Ripemd160Context context;
  context.Init();
  context.Update("xyz", 3);
  context.Init();
  context.Update("abc", 3);
  EXPECT_EQ(test::Hex(context.Final()), "8EB208F7E05D987A9B044A8E98C6B087F15A0BFC");
}

// "Now is the time for all " is the MDC-2 vector OpenSSL's test uses; the
// fox sentences are the published MDC-2/DES digests (final block
// zero-filled). The remaining values come from an independent MDC-2 in
// Python over OpenSSL's DES (the `cryptography` package), which reproduces
// the published ones.
const DigestCase kMdc2[] = {
    {"Now is the time for all ", "42E50CD224BACEBA760BDD2BD409281A"},
    {"", "52525252525252522525252525252525"},
    {"The quick brown fox jumps over the lazy dog", "000ED54E093D61679AEFBEAE05BFE33A"},
    {"The quick brown fox jumps over the lazy cog", "775F59F8E51AEC29C57AC6AB850D58E8"},
    {"abc", "3FF42120EE863F5D910CF2EE5064F82F"},
    {std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08", 9), "B7646BB9792963718DC8594311D6C050"},
};

TEST(Mdc2, KnownDigests) {
  for (const DigestCase& c : kMdc2) {
    EXPECT_EQ(test::Hex(Mdc2(c.message.data(), c.message.size())), c.expected)
        << "\"" << c.message << "\"";
  }
}

// Nine bytes leave one byte in the second 8-byte block; adding seven zeros makes 16, and both must
// give the same digest. A message and its zero-filled form are therefore not told apart.
TEST(Mdc2, PartialBlockIsZeroFilled) {
  const std::string nine("\x11\x22\x33\x44\x55\x66\x77\x88\x99", 9);
  const std::string padded = nine + std::string(7, '\0');
  EXPECT_EQ(test::Hex(Mdc2(nine.data(), nine.size())),
            test::Hex(Mdc2(padded.data(), padded.size())));
  // A null pointer is accepted with length 0 and gives the same digest as the empty message in the
  // table.
  EXPECT_EQ(test::Hex(Mdc2(nullptr, 0)), "52525252525252522525252525252525");
}

struct ParityCase {
  std::uint8_t in;
  std::uint8_t out;
};

// Bit 0 is set or cleared so that the number of one bits is odd: 0x03 has two and becomes 0x02,
// 0x00 has none and becomes 0x01, and 0x7F already has seven and stays.
const ParityCase kParity[] = {
    {0x00, 0x01}, {0x01, 0x01}, {0x02, 0x02}, {0x03, 0x02}, {0xFE, 0xFE},
    {0xFF, 0xFE}, {0x80, 0x80}, {0x7F, 0x7F}, {0x10, 0x10}, {0x11, 0x10},
};

TEST(SetOddParity, FixesTheLowBitOfEachByte) {
  for (const ParityCase& c : kParity) {
    std::uint8_t key[8];
    std::fill(std::begin(key), std::end(key), c.in);
    SetOddParity(key);
    for (const std::uint8_t b : key) EXPECT_EQ(b, c.out) << "from " << int{c.in};
  }
  // Different bytes in one key show that each is adjusted by itself: 0x05 becomes 0x04, while 0x06
  // becomes 0x07.
  std::uint8_t mixed[8] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
  SetOddParity(mixed);
  EXPECT_EQ(test::Hex(mixed, 8), "0101020204040707");
}

}  // namespace
