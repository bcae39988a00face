// The key life cycle, driven as a host drives it.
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

// The literal does not fit a signed 32-bit value, hence the cast. The tests expect this result
// where a key's status forbids the change asked for.
constexpr HRESULT kUnexpected = static_cast<HRESULT>(0x8000FFFF);
// 40 hex digits, so a digest of 20 bytes.
constexpr std::u16string_view kDigest = u"A9993E364706816ABA3E25717850C26C9CD0D89D";

// Signs with 129 and verifies with 145 in both modes.
void ExpectSignatureVerifies(MediumHost& host) {
  // The mode is a setting of the medium, so signing and verifying both follow it, and ISO9796
  // remains set afterwards. Verification can succeed only while 145 holds the modulus of 129, so
  // callers import it first.
  for (const std::u16string_view mode : {u"RSA", u"ISO9796"}) {
    ASSERT_EQ(host.Call(&SecurityMedium::PutParameter, u"SignatureMode", mode), S_OK);
    const Answer signature =
        host.Call(&SecurityMedium::SignMessageDigest, kUserSignatureKey, kDigest);
    // Stops here on failure, because the text dereferenced below may then be absent.
    ASSERT_EQ(signature.hr, S_OK);
    const BoolAnswer verified =
        host.Call(&SecurityMedium::VerifySignature, kBankSignatureKey, kDigest, *signature.text);
    EXPECT_EQ(verified.hr, S_OK);
    // The HRESULT only tells that the check ran; the verdict is in good. VARIANT_TRUE is -1, so it
    // is compared by name and not with true.
    EXPECT_EQ(verified.good, VARIANT_TRUE) << std::string(mode.begin(), mode.end());
  }
}

// Encrypts with 150 and decrypts with the given user cipher key.
void ExpectSessionKeyRoundTrip(MediumHost& host, LONG decryptKeyId) {
  // 32 hex digits, a key of 16 bytes. It comes back only if 150 holds the modulus of the
  // decrypting key.
  const std::u16string sessionKey = u"0F1E2D3C4B5A69788796A5B4C3D2E1F0";
  const Answer cryptogram =
      host.Call(&SecurityMedium::EncryptSessionKey, kBankCipherKey, sessionKey);
  ASSERT_EQ(cryptogram.hr, S_OK);
  const Answer back = host.Call(&SecurityMedium::DecryptSessionKey, decryptKeyId, *cryptogram.text);
  EXPECT_EQ(back.hr, S_OK);
  EXPECT_EQ(back.text, sessionKey);
}

// Imports the modulus of a user key as the bank's key.
void ImportAsBankKey(MediumHost& host, LONG userKeyId, LONG bankKeyId) {
  // Number 9 and version 8 differ from those of the user keys, so a summary starting "7/9/8/"
  // shows that the import stored its own arguments and not the source key's.
  ASSERT_EQ(host.Call(&SecurityMedium::ImportPublicKey, bankKeyId, 9, 8,
                      host.Attribute(userKeyId, kModulusAttribute), 0, u""),
            S_OK);
}

// Each test gets its own copy of the generated file, so changed keys or passphrases do not reach
// the next test.
class NativeKeyLifeCycle : public ::testing::Test {
 protected:
  void SetUp() override { files_.Put(file_, GeneratedNativeFile()); }

  MemoryKeyFiles files_;
  const std::string file_ = "life.rdh";
};

// One medium goes through the whole life of its keys; each stage starts from the state the one
// before left, so the steps cannot be reordered freely.
TEST_F(NativeKeyLifeCycle, GeneratesImportsUsesChangesAndRetiresKeys) {
  MediumHost host(files_.Env());
  ASSERT_EQ(host.AuthenticateFile(file_, kGeneratedPassphrase), S_OK);
  // "16/1/1/" has seven characters; the cut leaves out the modulus, which is random.
  EXPECT_EQ(KeySummary(host, kUserSignatureKey).substr(0, 7), u"16/1/1/");
  EXPECT_EQ(KeySummary(host, kUserCipherKey).substr(0, 7), u"16/1/1/");
  EXPECT_NE(host.Attribute(kUserSignatureKey, kModulusAttribute),
            host.Attribute(kUserCipherKey, kModulusAttribute));

  // The bank's keys: the user's own moduli, so that the medium can check
  // its own answers.
  ImportAsBankKey(host, kUserSignatureKey, kBankSignatureKey);
  // 145 and 150 get different moduli, one from each user key, as signing and session keys are
  // checked separately.
  ImportAsBankKey(host, kUserCipherKey, kBankCipherKey);
  EXPECT_EQ(KeySummary(host, kBankSignatureKey),
            u"7/9/8/" + host.Attribute(kUserSignatureKey, kModulusAttribute));
  ExpectSignatureVerifies(host);
  ExpectSessionKeyRoundTrip(host, kUserCipherKey);

  // The key change: new keys beside the current ones, one version higher.
  const std::u16string oldSignatureModulus = host.Attribute(kUserSignatureKey, kModulusAttribute);
  // The current keys are 1/1, so their successors are 1/2 and wait at status 7 in slots of their
  // own.
  ASSERT_EQ(host.Call(&SecurityMedium::GeneratePrivateKey, kNewUserCipherKey), S_OK);
  ASSERT_EQ(host.Call(&SecurityMedium::GeneratePrivateKey, kNewUserSignatureKey), S_OK);
  const std::u16string newCipherModulus = host.Attribute(kNewUserCipherKey, kModulusAttribute);
  const std::u16string newSignatureModulus =
      host.Attribute(kNewUserSignatureKey, kModulusAttribute);
  EXPECT_EQ(KeySummary(host, kNewUserCipherKey), u"7/1/2/" + newCipherModulus);
  EXPECT_EQ(KeySummary(host, kNewUserSignatureKey), u"7/1/2/" + newSignatureModulus);
  // 150 still holds the old cipher modulus; without this import the new key could not decrypt what
  // 150 encrypts.
  ImportAsBankKey(host, kNewUserCipherKey, kBankCipherKey);
  ExpectSessionKeyRoundTrip(host, kNewUserCipherKey);  // 142 decrypts before activation

  // Activation moves the new key into the current slot with its number, version and modulus,
  // raises it from 7 to 16 and leaves the new slot Empty, status 8.
  ASSERT_EQ(host.Call(&SecurityMedium::ActivateKey, kNewUserCipherKey), S_OK);
  ASSERT_EQ(host.Call(&SecurityMedium::ActivateKey, kNewUserSignatureKey), S_OK);
  EXPECT_EQ(KeySummary(host, kUserCipherKey), u"16/1/2/" + newCipherModulus);
  EXPECT_EQ(KeySummary(host, kUserSignatureKey), u"16/1/2/" + newSignatureModulus);
  EXPECT_EQ(host.Attribute(kNewUserCipherKey, kStatusAttribute), u"8");
  EXPECT_EQ(host.Attribute(kNewUserSignatureKey, kStatusAttribute), u"8");
  // Needs no new import: 150 already holds this modulus, which has only changed its slot.
  ExpectSessionKeyRoundTrip(host, kUserCipherKey);
  // The bank signature slot still holds the old modulus, so signatures of the new key would not
  // verify without this.
  ImportAsBankKey(host, kUserSignatureKey, kBankSignatureKey);
  ExpectSignatureVerifies(host);
  EXPECT_NE(newSignatureModulus, oldSignatureModulus);

  // Retiring keys.
  EXPECT_EQ(host.Call(&SecurityMedium::DeactivateKey, kUserSignatureKey), S_OK);
  EXPECT_EQ(host.Attribute(kUserSignatureKey, kStatusAttribute), u"7");
  // Only the first call changes the status; a key at 7 is refused.
  EXPECT_EQ(host.Call(&SecurityMedium::DeactivateKey, kUserSignatureKey), kUnexpected);
  ExpectSignatureVerifies(host);  // an Inactive key still signs
  EXPECT_EQ(host.Call(&SecurityMedium::EraseKey, kBankSignatureKey), S_OK);
  // An erased key reads as status 8, number and version 0, and a modulus of 192 zero digits, the
  // full width of 96 bytes.
  EXPECT_EQ(KeySummary(host, kBankSignatureKey), u"8/0/0/" + std::u16string(192, u'0'));
  EXPECT_EQ(host.Call(&SecurityMedium::VerifySignature, kBankSignatureKey, kDigest, u"00").hr,
            E_FAIL);
  // Read directly after the failed call, before another call can replace the thread's error.
  EXPECT_EQ(TakeThreadError().description, MessageDescription(MessageId::NoBankSignatureKey));

  // Everything went to the file; the new passphrase replaces the old one.
  const std::u16string cipherSummary = KeySummary(host, kUserCipherKey);
  // Both summaries are taken before the file is opened again, so the later comparison is between
  // memory and file.
  const std::u16string bankCipherSummary = KeySummary(host, kBankCipherKey);
  ASSERT_EQ(host.Call(&SecurityMedium::ChangePassphrase, u"Neu-Geheim"), S_OK);
  // The old passphrase must fail first; only then does success with the new one show that it was
  // replaced.
  ASSERT_EQ(host.AuthenticateFile(file_, kGeneratedPassphrase), E_FAIL);
  EXPECT_EQ(TakeThreadError().description, MessageDescription(MessageId::WrongPassphrase));
  ASSERT_EQ(host.AuthenticateFile(file_, u"Neu-Geheim"), S_OK);
  EXPECT_EQ(KeySummary(host, kUserCipherKey), cipherSummary);
  EXPECT_EQ(KeySummary(host, kBankCipherKey), bankCipherSummary);
  EXPECT_EQ(host.Attribute(kUserSignatureKey, kStatusAttribute), u"7");
  EXPECT_EQ(host.Attribute(kBankSignatureKey, kStatusAttribute), u"8");
  ExpectSessionKeyRoundTrip(host, kUserCipherKey);
}

TEST_F(NativeKeyLifeCycle, ActivatingAnActiveKeyWritesNothing) {
  {
    // Opens and closes the file once, so that anything this alone may write is already part of the
    // bytes compared below.
    MediumHost host(files_.Env());
    ASSERT_EQ(host.AuthenticateFile(file_, kGeneratedPassphrase), S_OK);
  }
  const std::vector<std::uint8_t> before = files_.Bytes(file_);
  {
    MediumHost host(files_.Env());
    ASSERT_EQ(host.AuthenticateFile(file_, kGeneratedPassphrase), S_OK);
    // Counted after Authenticate, so only writes made by the two activations can raise the number.
    const int writes = files_.Files().Steps(IoStep::Write);
    EXPECT_EQ(host.Call(&SecurityMedium::ActivateKey, kUserCipherKey), S_OK);
    EXPECT_EQ(host.Call(&SecurityMedium::ActivateKey, kUserSignatureKey), S_OK);
    EXPECT_EQ(files_.Files().Steps(IoStep::Write), writes) << "not even the same bytes again";
  }
  // Compared once the medium is gone, which covers its destruction as well.
  EXPECT_EQ(files_.Bytes(file_), before);
}

TEST_F(NativeKeyLifeCycle, EmptyNewKeyDoesNotReplaceTheCurrentOne) {
  MediumHost host(files_.Env());
  ASSERT_EQ(host.AuthenticateFile(file_, kGeneratedPassphrase), S_OK);
  const std::u16string cipherKey = KeySummary(host, kUserCipherKey);
  const std::u16string signatureKey = KeySummary(host, kUserSignatureKey);
  // Both new slots are Empty in the generated file. Moving them over would destroy the current
  // keys, so the call must refuse.
  EXPECT_EQ(host.Call(&SecurityMedium::ActivateKey, kNewUserCipherKey), kUnexpected);
  EXPECT_EQ(host.Call(&SecurityMedium::ActivateKey, kNewUserSignatureKey), kUnexpected);
  EXPECT_EQ(KeySummary(host, kUserCipherKey), cipherKey);
  EXPECT_EQ(KeySummary(host, kUserSignatureKey), signatureKey);
  // Authenticating again reads the file, so the next check covers the stored key and not just the
  // one in memory.
  ASSERT_EQ(host.AuthenticateFile(file_, kGeneratedPassphrase), S_OK);
  EXPECT_EQ(KeySummary(host, kUserCipherKey), cipherKey);
}

// The INI file with the known key: key 134 is Active with number 2, version 3.
class KnownKeyManagement : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on an
  // authenticated host_.
  void SetUp() override {
    files_.Put("known.ini", KnownKeyIniText());
    ASSERT_EQ(host_.AuthenticateFile("known.ini", u""), S_OK);
  }
  // Declared before host_, which takes its environment from it: members are built in this order
  // and destroyed in reverse.
  MemoryKeyFiles files_;
  MediumHost host_{files_.Env()};
};

// A key generated in the new slot counts on from the current one, 2/3 to 2/4. One generated
// directly in the current slot starts again at 1/1.
TEST_F(KnownKeyManagement, NewKeyContinuesTheNumberingAndFirstKeyStartsAgain) {
  ASSERT_EQ(host_.Call(&SecurityMedium::GeneratePrivateKey, kNewUserCipherKey), S_OK);
  const std::u16string newModulus = host_.Attribute(kNewUserCipherKey, kModulusAttribute);
  EXPECT_EQ(KeySummary(host_, kNewUserCipherKey), u"7/2/4/" + newModulus);
  EXPECT_NE(newModulus, std::u16string(known_key::kModulus));
  ASSERT_EQ(host_.Call(&SecurityMedium::ActivateKey, kNewUserCipherKey), S_OK);
  EXPECT_EQ(KeySummary(host_, kUserCipherKey), u"16/2/4/" + newModulus);
  EXPECT_EQ(host_.Attribute(kNewUserCipherKey, kStatusAttribute), u"8");

  ASSERT_EQ(host_.Call(&SecurityMedium::GeneratePrivateKey, kUserCipherKey),
            S_OK);  // replaces an Active key
  const std::u16string firstModulus = host_.Attribute(kUserCipherKey, kModulusAttribute);
  // Status 7 and not 16: the replacement does not inherit the Active status of the key it
  // displaced.
  EXPECT_EQ(KeySummary(host_, kUserCipherKey), u"7/1/1/" + firstModulus);
  EXPECT_NE(firstModulus, newModulus);
}

TEST_F(KnownKeyManagement, ImportedKeyReadsBackItsAttributes) {
  ASSERT_EQ(host_.Call(&SecurityMedium::ImportPublicKey, kBankCipherKey, 1, 1, u"abcd", 0, u""),
            S_OK);
  EXPECT_EQ(host_.Attribute(kBankCipherKey, kStatusAttribute), u"7");
  EXPECT_EQ(host_.Attribute(kBankCipherKey, kKeyNumberAttribute), u"1");
  EXPECT_EQ(host_.Attribute(kBankCipherKey, kKeyVersionAttribute), u"1");
  // Four digits are filled up on the left with 188 zeros to 192, and come back in upper case.
  EXPECT_EQ(host_.Attribute(kBankCipherKey, kModulusAttribute),
            std::u16string(188, u'0') + u"ABCD");
  // Negative numbers, an empty modulus and a certificate text are all accepted as long as the
  // certificate type is 0. The empty modulus reads as zeros, yet the status is 7, not 8.
  ASSERT_EQ(host_.Call(&SecurityMedium::ImportPublicKey, kBankSignatureKey, -3, 1000, u"", 0,
                       u"certificate text"),
            S_OK);
  EXPECT_EQ(KeySummary(host_, kBankSignatureKey), u"7/-3/1000/" + std::u16string(192, u'0'));
  // An attribute that is not offered succeeds with a null text, which differs from an empty one;
  // Attribute would turn both into "", so the test uses Call.
  EXPECT_FALSE(host_.Call(&SecurityMedium::KeyAttribute, kUserSignatureKey, 2).text.has_value());
  EXPECT_EQ(host_.Call(&SecurityMedium::KeyAttribute, kUserSignatureKey, 2).hr, S_OK);
}

// One call that must fail, with its label and result. The call takes the host as an argument
// because the table exists before any fixture does.
struct RefusalCase {
  const char* what;
  std::function<Outcome(MediumHost&)> call;
  HRESULT hr;
};

const RefusalCase kRefusals[] = {
    {"import of a user key",
     [](MediumHost& h) {
       // The null modulus would be invalid too; E_NOTIMPL shows that the kind of key is checked
       // first.
       return Of(h.Call(&SecurityMedium::ImportPublicKey, kUserCipherKey, 1, 1, nullptr, 0, u""));
     },
     E_NOTIMPL},
    {"import without modulus",
     [](MediumHost& h) {
       // Both the modulus and certificate type 1 are unacceptable here; E_INVALIDARG shows that
       // the missing modulus is reported first. The next case supplies one and reaches the type.
       return Of(h.Call(&SecurityMedium::ImportPublicKey, kBankCipherKey, 1, 1, nullptr, 1, u""));
     },
     E_INVALIDARG},
    {"import with a certificate type",
     [](MediumHost& h) {
       return Of(h.Call(&SecurityMedium::ImportPublicKey, kBankCipherKey, 1, 1, u"AB", 1, u""));
     },
     E_NOTIMPL},
    {"generation of a bank key",
     [](MediumHost& h) { return Of(h.Call(&SecurityMedium::GeneratePrivateKey, kBankCipherKey)); },
     E_NOTIMPL},
    {"attribute of an unknown key",
     [](MediumHost& h) { return Of(h.Call(&SecurityMedium::KeyAttribute, 130, kStatusAttribute)); },
     E_INVALIDARG},
    {"activation of an unknown key",
     [](MediumHost& h) { return Of(h.Call(&SecurityMedium::ActivateKey, 130)); }, E_INVALIDARG},
    {"deactivation of an unknown key",
     [](MediumHost& h) { return Of(h.Call(&SecurityMedium::DeactivateKey, 130)); }, E_INVALIDARG},
    {"erasure of an unknown key",
     [](MediumHost& h) { return Of(h.Call(&SecurityMedium::EraseKey, 130)); }, E_INVALIDARG},
    {"deactivation of an Inactive key",
     [](MediumHost& h) { return Of(h.Call(&SecurityMedium::DeactivateKey, kBankSignatureKey)); },
     kUnexpected},
    {"deactivation of an Empty key",
     [](MediumHost& h) { return Of(h.Call(&SecurityMedium::DeactivateKey, kNewUserCipherKey)); },
     kUnexpected},
};

TEST_F(KnownKeyManagement, RefusesWhatTheKeysDoNotAllow) {
  const std::u16string before =
      KeySummary(host_, kBankCipherKey) + KeySummary(host_, kBankSignatureKey);
  // The cases share one host, so none may leave a change behind; the bank keys are compared before
  // and after the loop.
  for (const RefusalCase& c : kRefusals) {
    const Outcome outcome = c.call(host_);
    EXPECT_EQ(outcome.hr, c.hr) << c.what;
    EXPECT_TRUE(outcome.outCleared) << c.what;
    // Taking the error also clears it, so a case that sets none cannot pass on the error of the
    // one before.
    const ThreadError error = TakeThreadError();
    EXPECT_TRUE(error.present) << c.what;
    // Rules out a refusal that came merely from a medium without an open file.
    EXPECT_NE(error.description, MessageDescription(MessageId::NotAuthenticated)) << c.what;
  }
  EXPECT_EQ(KeySummary(host_, kBankCipherKey) + KeySummary(host_, kBankSignatureKey), before);
}

TEST_F(KnownKeyManagement, EmptyKeyCanBeMarkedActiveAndErasedKeyIsGone) {
  ASSERT_EQ(host_.Call(&SecurityMedium::EraseKey, kBankCipherKey), S_OK);
  EXPECT_EQ(
      host_.Call(&SecurityMedium::EncryptSessionKey, kBankCipherKey, known_key::kSessionKey).hr,
      E_FAIL);
  EXPECT_EQ(TakeThreadError().description, MessageDescription(MessageId::NoBankCipherKey));
  // Unlike an Empty new user key, an Empty bank key can be activated. Status 16 therefore does not
  // prove that a modulus is present.
  ASSERT_EQ(host_.Call(&SecurityMedium::ActivateKey, kBankCipherKey), S_OK);
  EXPECT_EQ(host_.Attribute(kBankCipherKey, kStatusAttribute), u"16");
  EXPECT_EQ(host_.Attribute(kBankCipherKey, kModulusAttribute), std::u16string(192, u'0'));
}

TEST_F(KnownKeyManagement, IniFileKeepsKeyChangesAndIgnoresThePassphrase) {
  ASSERT_EQ(host_.Call(&SecurityMedium::ChangePassphrase, u"ignored"), S_OK);
  ASSERT_EQ(host_.Call(&SecurityMedium::DeactivateKey, kUserCipherKey), S_OK);
  ASSERT_EQ(host_.Call(&SecurityMedium::ImportPublicKey, kBankSignatureKey, 4, 5, u"1234", 0, u""),
            S_OK);
  // A second medium on the same files while host_ still lives, so the changes must already have
  // been written, not saved at the end of host_.
  MediumHost again(files_.Env());
  ASSERT_EQ(again.AuthenticateFile("known.ini", u"anything"), S_OK);
  EXPECT_EQ(again.Attribute(kUserCipherKey, kStatusAttribute), u"7");
  EXPECT_EQ(KeySummary(again, kBankSignatureKey), u"7/4/5/" + std::u16string(188, u'0') + u"1234");
}

}  // namespace
