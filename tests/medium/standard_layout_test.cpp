// A standard key file through the medium: writing "StandardMediaID" copies
// every contact into a new standard file and continues on it; the copy then
// opens and serves the operations with the same keys; bad requests change
// nothing.
#include <gtest/gtest.h>

#include "key_file_fixtures.h"
#include "medium_host.h"

using namespace vmzim;
using namespace vmzim::medium;

namespace {

constexpr std::u16string_view kDigest = u"0123456789ABCDEF0123456789ABCDEF01234567";

class StandardCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.Put("known.ini", KnownKeyIniText());
    ASSERT_EQ(host_.AuthenticateFile("known.ini", u""), S_OK);
    ASSERT_EQ(host_.Call(&SecurityMedium::PutParameter, u"SignatureMode", u"ISO9796"), S_OK);
  }
  std::u16string Sign() {
    const Answer answer =
        host_.Call(&SecurityMedium::SignMessageDigest, kUserSignatureKey, kDigest);
    EXPECT_EQ(answer.hr, S_OK);
    return answer.text.value_or(u"");
  }

  MemoryKeyFiles files_;
  MediumHost host_{files_.Env()};
};

TEST_F(StandardCopy, ContinuesOnTheCopyWhichServesEveryOperationAfterwards) {
  const std::u16string signature = Sign();
  const std::u16string copy = IdentifierOf("copy.key");
  ASSERT_EQ(host_.Call(&SecurityMedium::PutParameter, u"StandardMediaID", copy + u"?Profile=10"),
            S_OK);
  EXPECT_EQ(host_.Text(u"SecurityMediaID"), copy);

  host_.Restart();  // closes the copy, which the medium held shared with nobody
  const std::vector<std::uint8_t> bytes = files_.Bytes("copy.key");
  ASSERT_GE(bytes.size(), 6u);
  EXPECT_EQ(bytes[2], 28) << "the RDH-10 header";
  ASSERT_EQ(host_.AuthenticateFile("copy.key", u""), S_OK);
  ASSERT_EQ(host_.Call(&SecurityMedium::PutParameter, u"SignatureMode", u"ISO9796"), S_OK);
  EXPECT_EQ(Sign(), signature);
  const Answer decrypted =
      host_.Call(&SecurityMedium::DecryptSessionKey, kUserCipherKey, known_key::kCryptogram);
  EXPECT_EQ(decrypted.text, std::u16string(known_key::kSessionKey));
  const Answer encrypted =
      host_.Call(&SecurityMedium::EncryptSessionKey, kBankCipherKey, known_key::kSessionKey);
  EXPECT_EQ(encrypted.text, std::u16string(known_key::kCryptogram));
  // Every contact text but the suffix, which the file has no place for.
  for (std::size_t i = 0; i + 1 < std::size(kContactParameters); ++i) {
    EXPECT_EQ(host_.Text(kContactParameters[i]), ContactText(kIniContact, i))
        << std::string(kContactParameters[i].begin(), kContactParameters[i].end());
  }
  EXPECT_EQ(host_.Attribute(kUserCipherKey, kKeyNumberAttribute), u"2");
  EXPECT_EQ(host_.Attribute(kUserCipherKey, kKeyVersionAttribute), u"3");
}

// The copy is made under the passphrase that opens the file now, the
// passphrase itself not being kept.
TEST_F(StandardCopy, IsMadeUnderTheCurrentPassphrase) {
  ASSERT_EQ(host_.Call(&SecurityMedium::ChangePassphrase, u"neues Geheimnis"), S_OK);
  const std::u16string copy = IdentifierOf("copy.key");
  ASSERT_EQ(host_.Call(&SecurityMedium::PutParameter, u"StandardMediaID", copy), S_OK);
  host_.Restart();
  EXPECT_NE(host_.AuthenticateFile("copy.key", u""), S_OK);
  EXPECT_EQ(host_.AuthenticateFile("copy.key", u"neues Geheimnis"), S_OK);
}

TEST_F(StandardCopy, ABadRequestChangesNothing) {
  files_.Put("taken.key", "taken");
  const struct {
    const char* what;
    std::u16string identifier;
    HRESULT hr;
  } kCases[] = {
      {"profile 1", IdentifierOf("new.key") + u"?Profile=1", E_INVALIDARG},
      {"profile 11", IdentifierOf("new.key") + u"?Profile=11", E_INVALIDARG},
      {"an existing file", IdentifierOf("taken.key"), E_FAIL},
  };
  const std::u16string before = host_.Text(u"SecurityMediaID");
  for (const auto& c : kCases) {
    EXPECT_EQ(host_.Call(&SecurityMedium::PutParameter, u"StandardMediaID", c.identifier), c.hr)
        << c.what;
    EXPECT_EQ(host_.Text(u"SecurityMediaID"), before) << c.what;
  }
  EXPECT_FALSE(files_.Exists("new.key"));
  EXPECT_EQ(files_.Bytes("taken.key").size(), 5u);
  EXPECT_FALSE(host_.Call(&SecurityMedium::GetParameter, u"StandardMediaID").text.has_value());
}

}  // namespace
