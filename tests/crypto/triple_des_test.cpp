/*
 * Checks two-key triple DES in CBC mode and the padding removal built on it, against known
 * answers. Hex keys and IVs become fixed-size arrays, a cipher context is set up from them, and
 * the data goes through it block by block or in one pass. A context carries the chain from block
 * to block, so blocks must be processed in order, and a context used for a second message has to
 * have its chain restarted.
 */
#include "crypto/triple_des.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/test_bytes.h"

using namespace vmzim;
using namespace vmzim::crypto;

namespace {

// Works in place on its own copy of data, so the caller's plaintext stays as it was. The length
// must be a multiple of 8, since no padding is added and the last step handles a full block.
std::vector<std::uint8_t> Encrypt(const std::string& keyHex, const std::string& ivHex,
                                  std::vector<std::uint8_t> data) {
  const auto key = test::Block<kTripleDesKeyBytes>(keyHex);
  const auto iv = test::Block<kDesBlockBytes>(ivHex);
  TripleDesCbc cipher = TripleDesCbc::InitEncryptWithIv(key.data(), iv.data());
  for (std::size_t offset = 0; offset < data.size(); offset += kDesBlockBytes) {
    cipher.ProcessBlock(data.data() + offset, data.data() + offset);
  }
  return data;
}

// Takes the characters without the terminating zero; "Now is the time for all " gives 24 bytes,
// exactly three blocks.
std::vector<std::uint8_t> Text(const char* text) {
  const std::string s(text);
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

// One known answer. The cipher text is upper-case hex and as long as the plaintext, because
// nothing is padded.
struct CbcCase {
  const char* what;
  const char* key;
  const char* iv;
  std::vector<std::uint8_t> plain;
  const char* cipher;
};

// Two-key triple DES in CBC mode. The values of the rows marked openssl were
// produced once with `openssl enc -des-ede-cbc -K <key> -iv <iv> -nopad`.
const CbcCase kCbc[] = {
    {"FIPS 81 CBC example (equal halves are single DES)", "0123456789ABCDEF0123456789ABCDEF",
     "1234567890ABCDEF", Text("Now is the time for all "),
     "E5C7CDDE872BF27C43E934008C389C0F683788499A7C05F6"},
    {"weak key 0101010101010101, zero block", "01010101010101010101010101010101",
     "0000000000000000", std::vector<std::uint8_t>(8), "8CA64DE9C1B123A7"},
    {"openssl: two keys", "0123456789ABCDEFFEDCBA9876543210", "1234567890ABCDEF",
     Text("Now is the time for all "), "F85D4AB92066789E1D0430671F28AE7AB9627D35385D2E24"},
    {"openssl: zero IV, zero data", "0123456789ABCDEFFEDCBA9876543210", "0000000000000000",
     std::vector<std::uint8_t>(32),
     "08D7B4FB629D08850A121DC33DFB5947E96546BEF9CD2C26697A1EC00CA25F9F"},
    {"openssl: bytes 00..27", "1F1E1D1C1B1A19180706050403020100", "A0B1C2D3E4F50617",
     test::Bytes(
         "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F2021222324252627"),
     "EC491DA96B589905B5BBFFA30F20E5636FF85E35D12F5BB43147C55F40329A218696EFFB3FD4FA83"},
};

TEST(TripleDesCbc, EncryptsKnownAnswersAndDecryptsThemBack) {
  for (const CbcCase& c : kCbc) {
    const std::vector<std::uint8_t> encrypted = Encrypt(c.key, c.iv, c.plain);
    EXPECT_EQ(test::Hex(encrypted), c.cipher) << c.what;

    const auto key = test::Block<kTripleDesKeyBytes>(c.key);
    const auto iv = test::Block<kDesBlockBytes>(c.iv);
    TripleDesCbc decrypt = TripleDesCbc::InitDecryptWithIv(key.data(), iv.data());
    std::vector<std::uint8_t> decrypted(encrypted.size());
    for (std::size_t offset = 0; offset < encrypted.size(); offset += kDesBlockBytes) {
      // Output goes to a second buffer, because the bulk passes below still need the encrypted
      // bytes.
      decrypt.ProcessBlock(encrypted.data() + offset, decrypted.data() + offset);
    }
    EXPECT_EQ(decrypted, c.plain) << c.what;

    // In one pass, twice under one key set-up with the chain restarted.
    TripleDesCbc bulk = TripleDesCbc::InitDecryptWithIv(key.data(), iv.data());
    for (int round = 0; round < 2; ++round) {
      // A fresh copy for each round, as the pass overwrites its input.
      std::vector<std::uint8_t> inPlace = encrypted;
      // After a pass the chain holds the last cipher block. Without the restart, the first block
      // of the second round would be combined with that instead of the IV.
      bulk.RestartChain(iv.data());
      bulk.ProcessInPlace(inPlace.data(), inPlace.size());
      EXPECT_EQ(inPlace, c.plain) << c.what << ", round " << round;
    }
  }
}

// With equal halves the middle decryption undoes the first encryption, which leaves one single DES
// encryption. With a zero IV the first block is encrypted unchanged.
TEST(TripleDesCbc, SingleDesBlocksWithEqualHalves) {
  // FIPS 46-3 single-block answers, ECB (one block, zero IV).
  EXPECT_EQ(
      test::Hex(Encrypt("0123456789ABCDEF0123456789ABCDEF", "0000000000000000", Text("Now is t"))),
      "3FA40E8A984D4815");
  EXPECT_EQ(test::Hex(Encrypt("01010101010101010101010101010101", "0000000000000000",
                              std::vector<std::uint8_t>(8))),
            "8CA64DE9C1B123A7");
}

// Two equal zero blocks must encrypt differently, since the second is combined with the first
// cipher block. The result equals the first 16 bytes of the zero IV row above.
TEST(TripleDesCbc, ZeroIvContextsChainAcrossBlocks) {
  const auto key = test::Block<kTripleDesKeyBytes>("0123456789ABCDEFFEDCBA9876543210");
  const std::vector<std::uint8_t> plain = test::Bytes("00000000000000000000000000000000");
  std::vector<std::uint8_t> data = plain;
  TripleDesCbc encrypt = TripleDesCbc::InitEncrypt(key.data());
  encrypt.ProcessBlock(data.data(), data.data());
  encrypt.ProcessBlock(data.data() + 8, data.data() + 8);
  EXPECT_EQ(test::Hex(data), "08D7B4FB629D08850A121DC33DFB5947");

  // Kept because data is decrypted in place and the last check needs the second cipher block.
  const std::vector<std::uint8_t> cipher = data;
  TripleDesCbc decrypt = TripleDesCbc::InitDecrypt(key.data());
  decrypt.ProcessBlock(data.data(), data.data());
  decrypt.ProcessBlock(data.data() + 8, data.data() + 8);
  EXPECT_EQ(data, plain);

  // The second block alone, without the chain, does not come back.
  std::uint8_t second[8];
  TripleDesCbc fresh = TripleDesCbc::InitDecrypt(key.data());
  // A fresh context combines with zeros instead of the first cipher block, so this yields
  // 08D7B4FB629D0885, that first cipher block, and not the zero plaintext.
  fresh.ProcessBlock(cipher.data() + 8, second);
  EXPECT_NE(test::Hex(second, 8), "0000000000000000");
}

// If the move lost the chain, the second zero block would encrypt to 08D7B4FB629D0885 again
// instead of 0A121DC33DFB5947.
TEST(TripleDesCbc, MovedContextKeepsTheChain) {
  const auto key = test::Block<kTripleDesKeyBytes>("0123456789ABCDEFFEDCBA9876543210");
  std::uint8_t block[8] = {};
  TripleDesCbc first = TripleDesCbc::InitEncrypt(key.data());
  first.ProcessBlock(block, block);
  TripleDesCbc moved = std::move(first);
  std::uint8_t next[8] = {};
  moved.ProcessBlock(next, next);
  EXPECT_EQ(test::Hex(block, 8) + test::Hex(next, 8), "08D7B4FB629D08850A121DC33DFB5947");
}

// A last plaintext byte and the number of bytes to be removed for it.
struct PaddingCase {
  std::uint8_t lastByte;
  std::size_t stripped;
};

// The rows fit one rule: below 0x80 the byte itself is the count, from 0x80 on bits 3 to 6 are,
// and a count of 0 or above 8 becomes 8. So 0x9B, binary 1001 1011, gives 0011 = 3, while 0xC8
// gives 9 and hence 8.
const PaddingCase kPadding[] = {
    {0x01, 1}, {0x03, 3}, {0x08, 8}, {0x00, 8}, {0x09, 8},
    {0x7F, 8}, {0x80, 8}, {0x87, 8},                        // bits 3..6 give 0
    {0x88, 1}, {0x90, 2}, {0x98, 3}, {0x9B, 3}, {0x9F, 3},  // low three bits not considered
    {0xC0, 8}, {0xC7, 8}, {0xC8, 8},                        // 9
    {0xFF, 8},                                              // 15
};

TEST(DecryptAndStripPadding, LastByteGivesThePadCount) {
  const auto key = test::Block<kTripleDesKeyBytes>("0123456789ABCDEFFEDCBA9876543210");
  const auto iv = test::Block<kDesBlockBytes>("1234567890ABCDEF");
  for (const PaddingCase& c : kPadding) {
    std::vector<std::uint8_t> plain(24);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(0xA0 + i);
    // Only the last byte varies; the bytes before it do not repeat it, so the count cannot depend
    // on matching pad bytes.
    plain.back() = c.lastByte;
    std::vector<std::uint8_t> data =
        Encrypt("0123456789ABCDEFFEDCBA9876543210", "1234567890ABCDEF", plain);
    // The return value is the length that remains, for example 24 - 3 = 21 for the last byte 0x03.
    // The pad bytes themselves stay in the buffer.
    EXPECT_EQ(DecryptAndStripPadding(key.data(), iv.data(), data.data(), data.size()),
              24 - c.stripped)
        << "last byte " << int{c.lastByte};
    EXPECT_EQ(data, plain) << "the whole buffer is decrypted in place";
  }
}

TEST(DecryptAndStripPadding, LengthNotAPositiveMultipleOf8DecryptsNothing) {
  const auto key = test::Block<kTripleDesKeyBytes>("0123456789ABCDEFFEDCBA9876543210");
  const auto iv = test::Block<kDesBlockBytes>("1234567890ABCDEF");
  std::vector<std::uint8_t> data(13, 0x5A);
  EXPECT_EQ(DecryptAndStripPadding(key.data(), iv.data(), data.data(), 0), 0u);
  // 12 bytes hold one whole block, yet not even that may be decrypted.
  EXPECT_EQ(DecryptAndStripPadding(key.data(), iv.data(), data.data(), 12), 0u);
  EXPECT_EQ(DecryptAndStripPadding(key.data(), iv.data(), data.data(), 7), 0u);
  EXPECT_EQ(data, std::vector<std::uint8_t>(13, 0x5A));
}

}  // namespace
