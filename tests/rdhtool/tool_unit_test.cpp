// The tool's own pieces that need no component: the RIPEMD-160 it uses (the
// component's, in ordinary memory, without the component's set-up) against the
// published vectors, the INI-letter hash against a value computed
// independently, the JSON writer and the text conversions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/ripemd160_vectors.h"
#include "hex_text.h"
#include "ini_letter.h"
#include "json_writer.h"
#include "rdhtool/json_value.h"
#include "text_codec.h"

namespace {

using rdhtool::HexText;
using rdhtool::PublicDigest;
using test::kRipemd160Vectors;

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(ToolRipemd160, PublishedVectors) {
  for (const test::DigestVector& c : kRipemd160Vectors) {
    EXPECT_EQ(HexText(PublicDigest(Bytes(c.message))), c.digest)
        << "message of " << c.message.size() << " bytes";
  }
}

// Modulus of the fixtures' test key 1. The expected value was computed
// outside this project over exponent and modulus, each left-filled with
// zeros to 128 bytes, exponent first (256 bytes), with `openssl dgst
// -rmd160` and with Python's hashlib; both gave this value.
constexpr char kTestModulus[] =
    "A57410040FC53530AF5CCC470F38687ED858F6BFA4D4135393388FEF7C4C9B11"
    "323BF67DDCF57167B8C59792BEED28D62E8029EE63CC25F05EF40EB5F9E4069C"
    "75F5911623ABA55BD2EEEE2C70E4D5C0654F71F650337F496DD5880AAB17A979";
constexpr char kTestModulusIniHash[] = "18E84CE3F0D2A4F3416DB71B4A199F6DC53F92BF";

TEST(ToolIniLetter, HashOverExponentAndModulusFilledTo128Bytes) {
  const std::vector<std::uint8_t> modulus = rdhtool::HexBytes(kTestModulus);
  EXPECT_EQ(HexText(rdhtool::IniLetterHash(rdhtool::kPublicExponent, modulus)),
            kTestModulusIniHash);
  // Leading zero bytes of the inputs do not change the filled numbers.
  const std::vector<std::uint8_t> padded =
      rdhtool::HexBytes(std::string(8, '0') + kTestModulus);  // four zero bytes first
  const std::uint8_t exponent[] = {0, 0, 1, 0, 1};
  EXPECT_EQ(HexText(rdhtool::IniLetterHash(exponent, padded)), kTestModulusIniHash);
  // The order counts: modulus first is another value.
  EXPECT_NE(HexText(rdhtool::IniLetterHash(modulus, rdhtool::kPublicExponent)),
            kTestModulusIniHash);
}

TEST(ToolIniLetter, FingerprintIsTheStartOfTheModulusDigest) {
  // RIPEMD-160 of the 96 modulus bytes begins A9DB7004F5EB96A5 (hashlib).
  EXPECT_EQ(rdhtool::ModulusFingerprint(kTestModulus), "A9DB 7004 F5EB 96A5");
  EXPECT_EQ(rdhtool::ModulusFingerprint(std::string(192, '0')), "");
}

TEST(ToolJson, EscapedTextParsesBack) {
  const std::string tricky =
      std::string("quote \" backslash \\ tab \t newline \n bell \a del \x7F ") +
      "\xC3\xA4\xE2\x82\xAC";  // ä and €, UTF-8
  rdhtool::JsonWriter json;
  json.BeginObject().Key(tricky).String(tricky).Key("n").Number(-42).Key("list").BeginArray();
  json.Bool(true).Null().BeginObject().EndObject().BeginArray().EndArray().EndArray().EndObject();
  const rdhtool_test::JsonValue value = rdhtool_test::ParseJson(json.Text());
  EXPECT_EQ(value[tricky].text, tricky);
  EXPECT_EQ(value["n"].number, -42);
  ASSERT_EQ(value["list"].items.size(), 4u);
  EXPECT_TRUE(value["list"][0].boolean);
  EXPECT_EQ(value["list"][1].kind, rdhtool_test::JsonValue::Kind::Null);
  // Bytes that are no UTF-8 still give a valid document (as ISO 8859-1).
  EXPECT_EQ(rdhtool_test::ParseJson(rdhtool::JsonQuote("a\xE4z")).text, "a\xC3\xA4z");
}

TEST(ToolTextCodec, Utf8AndUtf16) {
  EXPECT_EQ(rdhtool::Utf8ToUtf16("Gr\xC3\xBC\xC3\x9F"
                                 "e \xF0\x9F\x94\x91"),
            u"Gr\u00FC\u00DFe \U0001F511");
  EXPECT_EQ(rdhtool::Utf16ToUtf8(u"Schl\u00FCssel \U0001F511"),
            "Schl\xC3\xBCssel \xF0\x9F\x94\x91");
  // A Latin-1 byte that is no UTF-8 is taken as its character.
  EXPECT_EQ(rdhtool::Utf8ToUtf16("M\xFCller"), u"M\u00FCller");
  // A lone surrogate cannot be UTF-8.
  EXPECT_EQ(rdhtool::Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
  EXPECT_EQ(rdhtool::FindUnitBeyondLatin1(u"\u00FFok\u0100"), 3u);
}

}  // namespace
