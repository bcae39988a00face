// Session keys and signatures on a key file holding the known openssl key:
// the answers match openssl's, and every check comes in its order.
#include <gtest/gtest.h>

#include <functional>

#include "key_file_fixtures.h"
#include "keyfile/key_file.h"
#include "medium_host.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;
using namespace vmzim::keyfile;
using namespace vmzim::medium;
using namespace vmzim::com;

namespace {

// Forty hex digits, that is 20 bytes, the one digest length the signing and verifying rows below
// let through; 39 and 41 are refused.
constexpr std::u16string_view kDigest = u"0123456789ABCDEF0123456789ABCDEF01234567";
// Differs from kDigest in the first digit only, so it passes the length check and can fail
// verification only by its value.
constexpr std::u16string_view kOtherDigest = u"1123456789ABCDEF0123456789ABCDEF01234567";

class KnownKeySession : public ::testing::Test {
 protected:
  // A fatal failure here makes googletest skip the test body, so the tests may assume an
  // authenticated medium.
  void SetUp() override {
    files_.Put("known.ini", KnownKeyIniText());
    ASSERT_EQ(host_.AuthenticateFile("known.ini", u""), S_OK);
  }

  std::u16string Sign(std::u16string_view digest) {
    // Uses EXPECT because ASSERT macros need a function returning void; value_or keeps a failed
    // call from dereferencing an empty optional. The 192 hex digits are 96 bytes, a signature as
    // long as a 768-bit modulus.
    const Answer answer = host_.Call(&SecurityMedium::SignMessageDigest, kUserSignatureKey, digest);
    EXPECT_EQ(answer.hr, S_OK);
    EXPECT_EQ(answer.text.value_or(u"").size(), 192u);
    return answer.text.value_or(u"");
  }

  // Must stay declared before host_, whose initializer calls files_.Env(). Members are built in
  // this order and destroyed in reverse, so the files also outlive the host.
  MemoryKeyFiles files_;
  MediumHost host_{files_.Env()};
};

TEST_F(KnownKeySession, EncryptsTheSessionKeyAsOpensslDoes) {
  // Comparing with one fixed cryptogram works only because the same key and session key give the
  // same text each time.
  const Answer answer =
      host_.Call(&SecurityMedium::EncryptSessionKey, kBankCipherKey, known_key::kSessionKey);
  EXPECT_EQ(answer.hr, S_OK);
  // An empty optional compares unequal to a string, so an answer without text fails here without
  // being dereferenced.
  EXPECT_EQ(answer.text, std::u16string(known_key::kCryptogram));
}

TEST_F(KnownKeySession, DecryptsOpensslsCryptogram) {
  const Answer answer =
      host_.Call(&SecurityMedium::DecryptSessionKey, kUserCipherKey, known_key::kCryptogram);
  EXPECT_EQ(answer.hr, S_OK);
  EXPECT_EQ(answer.text, std::u16string(known_key::kSessionKey));
}

TEST_F(KnownKeySession, CryptogramLengthIsFittedToTheKey) {
  // Two more leading zero digits read like the 192 after them.
  const Answer longer = host_.Call(&SecurityMedium::DecryptSessionKey, kUserCipherKey,
                                   u"00" + std::u16string(known_key::kCryptogram));
  // 2 + 192 = 194 digits is still an even length, so the text passes the length check and its
  // value is unchanged.
  EXPECT_EQ(longer.hr, S_OK);
  EXPECT_EQ(longer.text, std::u16string(known_key::kSessionKey));
  // Any even length is accepted; the answer is always 32 characters.
  const Answer shortOne = host_.Call(&SecurityMedium::DecryptSessionKey, kUserCipherKey, u"");
  EXPECT_EQ(shortOne.hr, S_OK);
  // A result of zero keeps the full width of 32 digits instead of shrinking to a shorter number.
  EXPECT_EQ(shortOne.text, std::u16string(32, u'0'));
}

TEST_F(KnownKeySession, SessionKeysRoundTrip) {
  // Edge values of a 128-bit key: 1 with its 31 leading zeros, which must come back, all bits set,
  // and the top bit set, which must not act as a sign.
  const std::u16string_view keys[] = {u"00000000000000000000000000000001",
                                      u"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
                                      u"8000000000000000000000000000007F"};
  for (const std::u16string_view key : keys) {
    // Encrypting under the bank key and decrypting under the user key is a round trip only because
    // this file holds the same RSA key in both roles.
    const Answer cryptogram = host_.Call(&SecurityMedium::EncryptSessionKey, kBankCipherKey, key);
    // Has to be an ASSERT, because the text is dereferenced in the next call.
    ASSERT_EQ(cryptogram.hr, S_OK);
    const Answer back =
        host_.Call(&SecurityMedium::DecryptSessionKey, kUserCipherKey, *cryptogram.text);
    EXPECT_EQ(back.text, std::u16string(key));
  }
  // Lower-case digits read as their upper-case form.
  const Answer lower = host_.Call(&SecurityMedium::EncryptSessionKey, kBankCipherKey,
                                  u"00112233445566778899aabbccddeeff");
  // The upper-case known session key gives this cryptogram too, so the case of the input leaves no
  // trace in the result.
  EXPECT_EQ(lower.text, std::u16string(known_key::kCryptogram));
}

TEST_F(KnownKeySession, SignaturesOfBothModesVerify) {
  for (const std::u16string_view mode : {u"RSA", u"ISO9796"}) {
    // The mode is set again on the same session, without a new authentication. It must be set
    // before Sign, and VerifySignature then runs under the same mode.
    ASSERT_EQ(host_.Call(&SecurityMedium::PutParameter, u"SignatureMode", mode), S_OK);
    const std::u16string signature = Sign(kDigest);
    const BoolAnswer good =
        host_.Call(&SecurityMedium::VerifySignature, kBankSignatureKey, kDigest, signature);
    EXPECT_EQ(good.hr, S_OK);
    EXPECT_EQ(good.good, VARIANT_TRUE);
    // The same signature with a well-formed but different digest: the call succeeds and the
    // verdict is false, so callers have to look at both values.
    const BoolAnswer other =
        host_.Call(&SecurityMedium::VerifySignature, kBankSignatureKey, kOtherDigest, signature);
    EXPECT_EQ(other.hr, S_OK);  // an answer, not an error
    EXPECT_EQ(other.good, VARIANT_FALSE);
  }
}

TEST_F(KnownKeySession, SignatureModesDifferAndLowerCaseDigestSignsAlike) {
  ASSERT_EQ(host_.Call(&SecurityMedium::PutParameter, u"SignatureMode", u"RSA"), S_OK);
  const std::u16string rsa = Sign(kDigest);
  EXPECT_EQ(Sign(u"0123456789abcdef0123456789abcdef01234567"), rsa);
  ASSERT_EQ(host_.Call(&SecurityMedium::PutParameter, u"SignatureMode", u"ISO9796"), S_OK);
  // Both texts are 192 digits long, as Sign checks, and the characters 0 to 9 sort before the
  // letters, so string order is numeric order. With n = 100, s = 30 stays 30 and s = 80 becomes
  // 20; neither exceeds s, and equality is allowed.
  const std::u16string iso = Sign(kDigest);
  // ISO/IEC 9796-1 gives min(s, n - s): the raw value or its complement.
  EXPECT_LE(iso, rsa);
}

TEST_F(KnownKeySession, OtherSignatureModeSignsNothing) {
  // Wrong case, an added space, empty and null. The cast is needed because a bare nullptr has
  // another type and the element type of the list could not be deduced.
  for (const char16_t* mode : {u"rsa", u"ISO 9796", u"", static_cast<const char16_t*>(nullptr)}) {
    // PutParameter takes each of these values with S_OK; the mode is refused only when something
    // is to be signed.
    ASSERT_EQ(host_.Call(&SecurityMedium::PutParameter, u"SignatureMode", mode), S_OK);
    const Answer answer =
        host_.Call(&SecurityMedium::SignMessageDigest, kUserSignatureKey, kDigest);
    // The same code that a wrong key id gets, although the key id here is right.
    EXPECT_EQ(answer.hr, E_NOTIMPL);
    EXPECT_FALSE(answer.text.has_value());
  }
}

// One call and what the host sees: the HRESULT, the English text when the
// failure carries one, and the out-value kept null or 0. Arguments are
// checked before the key id, so a bad length with a wrong key id reports
// the length.
struct CheckCase {
  const char* what;
  // The host is a parameter, so one table can run against different key files: kCheckOrder runs on
  // the known key and on a file without keys.
  std::function<Outcome(MediumHost&)> call;
  HRESULT hr;
  const char* diagnostic;  // nullptr: no text of its own
};

// Each character is a valid hex digit, so only the length of such an argument can be at fault.
std::u16string Hex(std::size_t length) { return std::u16string(length, u'1'); }

// A row with two faults proves the order by the error it expects. In the first one, 31 digits come
// with a key id that encryption refuses: E_INVALIDARG shows that the length was checked first, as
// the id alone gives E_NOTIMPL. A reordered check in the medium fails such rows.
const CheckCase kCheckOrder[] = {
    {"encrypt: short key, wrong id",
     [](MediumHost& h) {
       return Of(h.Call(&SecurityMedium::EncryptSessionKey, kUserCipherKey, Hex(31)));
     },
     E_INVALIDARG, diagnostic::kSessionKeyLength},
    {"encrypt: long key",
     [](MediumHost& h) {
       return Of(h.Call(&SecurityMedium::EncryptSessionKey, kBankCipherKey, Hex(33)));
     },
     E_INVALIDARG, diagnostic::kSessionKeyLength},
    {"encrypt: null key",
     [](MediumHost& h) {
       return Of(h.Call(&SecurityMedium::EncryptSessionKey, kBankCipherKey, nullptr));
     },
     E_INVALIDARG, diagnostic::kSessionKeyLength},
    {"encrypt: wrong id",
     [](MediumHost& h) {
       return Of(h.Call(&SecurityMedium::EncryptSessionKey, kUserCipherKey, Hex(32)));
     },
     E_NOTIMPL, nullptr},
    {"decrypt: odd length, wrong id",
     [](MediumHost& h) {
       // 193 is odd, the one kind of length that decryption refuses; 0, 192 and 194 digits are
       // accepted in the tests above.
       return Of(h.Call(&SecurityMedium::DecryptSessionKey, kBankCipherKey, Hex(193)));
     },
     E_INVALIDARG, nullptr},
    {"decrypt: null",
     [](MediumHost& h) {
       return Of(h.Call(&SecurityMedium::DecryptSessionKey, kUserCipherKey, nullptr));
     },
     E_INVALIDARG, nullptr},
    {"decrypt: wrong id",
     [](MediumHost& h) {
       return Of(h.Call(&SecurityMedium::DecryptSessionKey, kUserSignatureKey, Hex(192)));
     },
     E_NOTIMPL, nullptr},
    {"sign: short digest, wrong id",
     [](MediumHost& h) { return Of(h.Call(&SecurityMedium::SignMessageDigest, 130, Hex(39))); },
     E_INVALIDARG, diagnostic::kSignDigestLength},
    {"sign: null digest",
     [](MediumHost& h) {
       return Of(h.Call(&SecurityMedium::SignMessageDigest, kUserSignatureKey, nullptr));
     },
     E_INVALIDARG, diagnostic::kSignDigestLength},
    {"sign: wrong id",
     [](MediumHost& h) {
       return Of(h.Call(&SecurityMedium::SignMessageDigest, kUserCipherKey, Hex(40)));
     },
     E_NOTIMPL, nullptr},
    {"verify: long digest before odd signature",
     [](MediumHost& h) {
       // Digest, signature and key id are all wrong here. The digest's text must win; the next row
       // mends the digest, and the signature's text comes up.
       return Of(h.Call(&SecurityMedium::VerifySignature, 1, Hex(41), Hex(191)));
     },
     E_INVALIDARG, diagnostic::kVerifyDigestLength},
    {"verify: odd signature, wrong id",
     [](MediumHost& h) {
       return Of(h.Call(&SecurityMedium::VerifySignature, 1, Hex(40), Hex(191)));
     },
     E_INVALIDARG, diagnostic::kVerifySignature},
    {"verify: null signature",
     [](MediumHost& h) {
       return Of(h.Call(&SecurityMedium::VerifySignature, kBankSignatureKey, Hex(40), nullptr));
     },
     E_INVALIDARG, diagnostic::kVerifySignature},
    {"verify: wrong id",
     [](MediumHost& h) {
       // 192 digits is an even length, so both arguments pass and only the key id is left to
       // refuse.
       return Of(h.Call(&SecurityMedium::VerifySignature, kUserSignatureKey, Hex(40), Hex(192)));
     },
     E_NOTIMPL, nullptr},
};

void ExpectOutcomes(MediumHost& host, const CheckCase* first, const CheckCase* last) {
  for (const CheckCase* c = first; c != last; ++c) {
    const Outcome outcome = c->call(host);
    EXPECT_EQ(outcome.hr, c->hr) << c->what;
    EXPECT_TRUE(outcome.outCleared) << c->what;
    // Taken before the next row's call, so that the error belongs to this row.
    const ThreadError error = TakeThreadError();
    EXPECT_TRUE(error.present) << c->what;
    if (c->diagnostic != nullptr) {
      EXPECT_EQ(error.description, DiagnosticDescription(c->diagnostic)) << c->what;
    } else {
      // A row without a text of its own must still leave an error on the thread; its description
      // is only required not to be the session-key length text.
      EXPECT_NE(error.description, DiagnosticDescription(diagnostic::kSessionKeyLength)) << c->what;
    }
  }
}

TEST_F(KnownKeySession, ChecksArgumentsThenKeyIdInThisOrder) {
  ExpectOutcomes(host_, std::begin(kCheckOrder), std::end(kCheckOrder));
}

// A file without keys: each operation names the key it misses, after the
// argument and key-id checks.
const CheckCase kMissingKeys[] = {
    {"encrypt without bank cipher key",
     [](MediumHost& h) {
       // Length and key id are valid in each row of this table, so the absent key is the only
       // reason left to fail.
       return Of(h.Call(&SecurityMedium::EncryptSessionKey, kBankCipherKey, Hex(32)));
     },
     E_FAIL, nullptr},
    {"decrypt without user cipher key",
     [](MediumHost& h) {
       return Of(h.Call(&SecurityMedium::DecryptSessionKey, kUserCipherKey, Hex(192)));
     },
     E_FAIL, nullptr},
    {"decrypt without new user cipher key",
     [](MediumHost& h) {
       // E_FAIL instead of E_NOTIMPL shows that decryption accepts this second key id as well.
       return Of(h.Call(&SecurityMedium::DecryptSessionKey, kNewUserCipherKey, Hex(192)));
     },
     E_FAIL, nullptr},
    {"sign without user signature key",
     [](MediumHost& h) {
       return Of(h.Call(&SecurityMedium::SignMessageDigest, kUserSignatureKey, Hex(40)));
     },
     E_FAIL, nullptr},
    {"verify without bank signature key",
     [](MediumHost& h) {
       return Of(h.Call(&SecurityMedium::VerifySignature, kBankSignatureKey, Hex(40), Hex(192)));
     },
     E_FAIL, nullptr},
};
// Matched to kMissingKeys by index: a row added, removed or moved there needs the same change
// here. Both decryption rows share one message, hence the repeated entry.
const MessageId kMissingKeyMessages[] = {MessageId::NoBankCipherKey, MessageId::NoUserCipherKey,
                                         MessageId::NoUserCipherKey, MessageId::NoUserSignatureKey,
                                         MessageId::NoBankSignatureKey};

TEST(EmptyKeySession, EachOperationNamesItsMissingKey) {
  // Declared before the host so that it is destroyed after it.
  MemoryKeyFiles files;
  files.Put("empty.ini", kEmptyIniText);
  MediumHost host(files.Env());
  ASSERT_EQ(host.AuthenticateFile("empty.ini", u""), S_OK);
  for (std::size_t i = 0; i < std::size(kMissingKeys); ++i) {
    const Outcome outcome = kMissingKeys[i].call(host);
    EXPECT_EQ(outcome.hr, E_FAIL) << kMissingKeys[i].what;
    EXPECT_TRUE(outcome.outCleared) << kMissingKeys[i].what;
    EXPECT_EQ(TakeThreadError().description, MessageDescription(kMissingKeyMessages[i]))
        << kMissingKeys[i].what;
  }
  // The length is checked before the key.
  ExpectOutcomes(host, std::begin(kCheckOrder), std::end(kCheckOrder));
}

TEST(ImportedKeySession, InactiveBankKeysAreUsed) {
  MemoryKeyFiles files;
  files.Put("empty.ini", kEmptyIniText);
  MediumHost host(files.Env());
  ASSERT_EQ(host.AuthenticateFile("empty.ini", u""), S_OK);
  ASSERT_EQ(host.Call(&SecurityMedium::ImportPublicKey, kBankCipherKey, 1, 1, known_key::kModulus,
                      0, u""),
            S_OK);
  // Read between import and use: the key encrypts while in this status, with no activating call in
  // between.
  EXPECT_EQ(host.Attribute(kBankCipherKey, kStatusAttribute), u"7");
  const Answer cryptogram =
      host.Call(&SecurityMedium::EncryptSessionKey, kBankCipherKey, known_key::kSessionKey);
  EXPECT_EQ(cryptogram.hr, S_OK);
  // The imported modulus is the known key's, so the result must equal that of the key read from
  // the known file.
  EXPECT_EQ(cryptogram.text, std::u16string(known_key::kCryptogram));
}

}  // namespace
