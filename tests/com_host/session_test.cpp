// A whole session on a native key file, the same through IZIMSecurity2,
// through IZIMSecurity3's own slots and late-bound through IDispatch: all
// fourteen methods reach the medium, results come back, failures carry the
// component's German texts.
#include <functional>

#include "host_fixture.h"
#include "key_file_host.h"
#include "session_host.h"

namespace {

constexpr char16_t kWrongPassphrase[] =
    u"Ein Zugriff auf die Sicherheitsdatei ist mit der eingegebenen Passphrase nicht möglich. "
    u"Stellen Sie sicher, dass Sie die Passphrase korrekt eingegeben haben. Achten Sie "
    u"insbesondere auf die korrekte Groß-/Kleinschreibung und die Feststelltaste auf Ihrer "
    u"Tastatur.";
constexpr char16_t kDigest[] = u"0123456789ABCDEF0123456789ABCDEF01234567";
// Differs from kDigest in the first digit alone, so a signature over one must not verify for the
// other.
constexpr char16_t kOtherDigest[] = u"F123456789ABCDEF0123456789ABCDEF01234567";
constexpr char16_t kSessionKey[] = u"00112233445566778899AABBCCDDEEFF";

using enum vmzim::KeyId;
using enum vmzim::KeyAttributeId;

// The name goes into the test's name and into the name of its key file, so it must be unique among
// the bindings.
struct Binding {
  const char* name;
  std::function<std::unique_ptr<Session>()> make;
};

class SessionTest : public HostTest, public ::testing::WithParamInterface<Binding> {
 protected:
  // A fatal failure here keeps the test body from running. The template is made by the first call
  // in the process and reused by the later ones.
  void SetUp() override {
    std::string failure;
    ASSERT_FALSE(TemplateKeyFile(failure).empty()) << "no key file to work on: " << failure;
  }
};

// A failing read is recorded and gives an empty text; the test goes on, and the message names the
// key and attribute, such as 129/ and the attribute's number.
std::u16string Attribute(Session& s, LONG key, LONG attribute) {
  std::u16string value;
  EXPECT_EQ(s.Call(SLOT(get_KeyAttribute), key, attribute, &value), S_OK)
      << key << "/" << attribute;
  return value;
}

TEST_P(SessionTest, AllMethodsThroughOneBinding) {
  // Each binding works on its own copy, because the test changes the keys and the passphrase and
  // would leave the next binding a file that kPassphrase no longer opens.
  const std::u16string id =
      Widen(CopyOfTemplate(std::string("session-") + GetParam().name + ".rdh"));
  std::unique_ptr<Session> s = GetParam().make();

  // Only the case of the first letter differs from kPassphrase. The same object must then accept
  // the right passphrase, so a refusal does not spoil the session.
  ASSERT_EQ(s->Call(SLOT(Authenticate), id, u"geheim-1"), E_FAIL);
  // Taken before the next call: a late-bound call resets the stored failure when it starts, and a
  // later success is expected to leave no error information.
  const ThreadError failure = s->LastFailure();
  EXPECT_TRUE(failure.present);
  EXPECT_EQ(failure.description, kWrongPassphrase);
  EXPECT_EQ(failure.source, kProgId);
  EXPECT_EQ(failure.guid, GUID_NULL);

  ASSERT_EQ(s->Call(SLOT(Authenticate), id, kPassphrase), S_OK);
  EXPECT_FALSE(s->LastFailure().present) << "a success leaves no error information";
  std::u16string text;
  EXPECT_EQ(s->Call(SLOT(get_Parameter), u"SecurityMediaID", &text), S_OK);
  EXPECT_EQ(text, id);
  EXPECT_EQ(s->Call(SLOT(put_Parameter), u"BankCode", u"10020030"), S_OK);
  EXPECT_EQ(s->Call(SLOT(get_Parameter), u"BankCode", &text), S_OK);
  EXPECT_EQ(text, u"10020030");

  // MakeTemplate activated this key, and an active key reads 16 here. Further down, imported or
  // generated keys that are not yet active read 7, and an erased one reads 8.
  EXPECT_EQ(Attribute(*s, kUserSignatureKey, kStatusAttribute), u"16");
  const std::u16string signatureModulus = Attribute(*s, kUserSignatureKey, kModulusAttribute);
  const std::u16string cipherModulus = Attribute(*s, kUserCipherKey, kModulusAttribute);
  EXPECT_EQ(signatureModulus.size(), 192u);

  // The bank's keys set to the user's own public keys close the loop.
  EXPECT_EQ(s->Call(SLOT(ImportPublicKey), kBankSignatureKey, 1, 1, signatureModulus), S_OK);
  // The optional certificate is left out. SlotFrame fills the vtable parameter with a null BSTR,
  // whereas the late-bound call simply passes fewer arguments.
  EXPECT_EQ(s->Call(SLOT(ImportPublicKey), kBankCipherKey, 1, 1, cipherModulus), S_OK);
  EXPECT_EQ(Attribute(*s, kBankSignatureKey, kStatusAttribute), u"7");

  std::u16string signature;
  ASSERT_EQ(s->Call(SLOT(SignMessageDigest), kUserSignatureKey, kDigest, &signature), S_OK);
  // An RSA result is as long as its modulus, so the signature, like the cryptogram below, has the
  // modulus's 192 characters.
  EXPECT_EQ(signature.size(), 192u);
  bool good = false;
  EXPECT_EQ(s->Call(SLOT(VerifySignature), kBankSignatureKey, kDigest, signature, &good), S_OK);
  EXPECT_TRUE(good);
  // A signature that does not match is an answer and not an error: the call succeeds and sets the
  // flag to false. The flag was true from the call before, so the change is visible.
  EXPECT_EQ(s->Call(SLOT(VerifySignature), kBankSignatureKey, kOtherDigest, signature, &good),
            S_OK);
  EXPECT_FALSE(good);

  std::u16string cryptogram, sessionKey;
  ASSERT_EQ(s->Call(SLOT(EncryptSessionKey), kBankCipherKey, kSessionKey, &cryptogram), S_OK);
  EXPECT_EQ(cryptogram.size(), 192u);
  EXPECT_EQ(s->Call(SLOT(DecryptSessionKey), kUserCipherKey, cryptogram, &sessionKey), S_OK);
  EXPECT_EQ(sessionKey, kSessionKey);

  // Replacing the cipher key has to follow the round trip above, because the bank's cipher key
  // still holds the modulus of the old version 1 pair.
  ASSERT_EQ(s->Call(SLOT(GeneratePrivateKey), kNewUserCipherKey), S_OK);
  EXPECT_EQ(Attribute(*s, kNewUserCipherKey, kStatusAttribute), u"7");
  EXPECT_EQ(Attribute(*s, kNewUserCipherKey, kKeyVersionAttribute), u"2");
  // Activation moves the new key into the place of the current one: kUserCipherKey now reports
  // version 2, and the slot for the new key is empty again with status 8.
  EXPECT_EQ(s->Call(SLOT(ActivateKey), kNewUserCipherKey), S_OK);
  EXPECT_EQ(Attribute(*s, kUserCipherKey, kKeyVersionAttribute), u"2");
  EXPECT_EQ(Attribute(*s, kNewUserCipherKey, kStatusAttribute), u"8");

  // The imported key was never activated, so there is nothing to deactivate yet. After ActivateKey
  // the same call succeeds and the status returns to 7.
  EXPECT_EQ(s->Call(SLOT(DeactivateKey), kBankSignatureKey), E_UNEXPECTED) << "an inactive key";
  EXPECT_EQ(s->LastFailure().source, kProgId);
  EXPECT_EQ(s->Call(SLOT(ActivateKey), kBankSignatureKey), S_OK);
  EXPECT_EQ(s->Call(SLOT(DeactivateKey), kBankSignatureKey), S_OK);
  EXPECT_EQ(Attribute(*s, kBankSignatureKey, kStatusAttribute), u"7");
  EXPECT_EQ(s->Call(SLOT(EraseKey), kBankSignatureKey), S_OK);
  EXPECT_EQ(Attribute(*s, kBankSignatureKey, kStatusAttribute), u"8");

  EXPECT_EQ(s->Call(SLOT(ChangePassphrase), u"Neu-2"), S_OK);
  // Authenticating again with the new passphrase reads the file anew, so the bank code checked
  // next comes from what was stored and not from the session's memory.
  EXPECT_EQ(s->Call(SLOT(Authenticate), id, u"Neu-2"), S_OK);
  EXPECT_EQ(s->Call(SLOT(get_Parameter), u"BankCode", &text), S_OK);
  EXPECT_EQ(text, u"10020030") << "the change reached the file";
}

// Rich error information on a medium that is not authenticated: every
// gated method fails with message 1, the class's ProgID as source and the
// null GUID; a success leaves none.
class ErrorInfoTest : public HostTest, public ::testing::WithParamInterface<Binding> {};

TEST_P(ErrorInfoTest, GatedMethodsReportMessageOne) {
  std::unique_ptr<Session> s = GetParam().make();
  // Both start with values that a failing call must replace. They are checked once after the loop,
  // so text shows what KeyAttribute, the last call with a text result, left there, and good shows
  // the result of VerifySignature.
  std::u16string text = u"unchanged";
  bool good = true;
  // The calls are stored and not made here: each runs in the loop, directly before its own failure
  // is read, so one method's error cannot be taken for another's.
  const std::pair<const char*, std::function<HRESULT()>> kGated[] = {
      {"EncryptSessionKey",
       [&] { return s->Call(SLOT(EncryptSessionKey), kBankCipherKey, kSessionKey, &text); }},
      {"DecryptSessionKey",
       [&] { return s->Call(SLOT(DecryptSessionKey), kUserCipherKey, u"00", &text); }},
      {"SignMessageDigest",
       [&] { return s->Call(SLOT(SignMessageDigest), kUserSignatureKey, kDigest, &text); }},
      {"VerifySignature",
       [&] { return s->Call(SLOT(VerifySignature), kBankSignatureKey, kDigest, u"00", &good); }},
      {"ImportPublicKey",
       [&] { return s->Call(SLOT(ImportPublicKey), kBankCipherKey, 1, 1, u"AB"); }},
      {"KeyAttribute",
       [&] { return s->Call(SLOT(get_KeyAttribute), kUserSignatureKey, kStatusAttribute, &text); }},
      {"GeneratePrivateKey", [&] { return s->Call(SLOT(GeneratePrivateKey), kUserSignatureKey); }},
      {"ActivateKey", [&] { return s->Call(SLOT(ActivateKey), kUserSignatureKey); }},
      {"ChangePassphrase", [&] { return s->Call(SLOT(ChangePassphrase), u"neu"); }},
      {"EraseKey", [&] { return s->Call(SLOT(EraseKey), kUserSignatureKey); }},
      {"DeactivateKey", [&] { return s->Call(SLOT(DeactivateKey), kUserSignatureKey); }},
  };
  for (const auto& [method, call] : kGated) {
    EXPECT_EQ(call(), E_UNEXPECTED) << method;
    const ThreadError failure = s->LastFailure();
    EXPECT_TRUE(failure.present) << method;
    EXPECT_EQ(failure.description, kNotAuthenticated) << method;
    EXPECT_EQ(failure.source, kProgId) << method;
    EXPECT_EQ(failure.guid, GUID_NULL) << method;
  }
  EXPECT_EQ(text, u"") << "out-strings stay null on failure";
  EXPECT_FALSE(good);

  // Unlike in the loop, this failure is deliberately not read, so there is something for the next
  // success to clear.
  EXPECT_EQ(s->Call(SLOT(EraseKey), kUserSignatureKey),
            E_UNEXPECTED);  // its error information stays on the thread
  // Reading this parameter works without authentication, which makes it the success needed here.
  EXPECT_EQ(s->Call(SLOT(get_Parameter), u"SignatureMode", &text), S_OK);
  EXPECT_EQ(text, u"RSA");
  EXPECT_FALSE(s->LastFailure().present) << "the success cleared the earlier failure's information";
}

// Both suites run over this table, so three bindings and one test in each suite give six tests.
const Binding kBindings[] = {
    {"IZIMSecurity2", Security2Session},
    {"IZIMSecurity3", Security3Session},
    {"IDispatch", DispatchSession},
};
// The name becomes the last part of the test's name, where GoogleTest accepts only letters, digits
// and underscores; a binding called "IZIMSecurity-2" would be rejected.
auto BindingName = [](const auto& info) { return std::string(info.param.name); };

INSTANTIATE_TEST_SUITE_P(Bindings, SessionTest, ::testing::ValuesIn(kBindings), BindingName);
INSTANTIATE_TEST_SUITE_P(Bindings, ErrorInfoTest, ::testing::ValuesIn(kBindings), BindingName);

}  // namespace
