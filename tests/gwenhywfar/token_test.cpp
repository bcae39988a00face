// The token through Gwenhywfar's own crypt-token calls, as AqBanking makes
// them: the bank keys imported through SetKeyInfo, enciphering for the bank
// and verifying its signatures, the two signature modes, and the counter
// that SetKeyInfo may raise but never lower. The passphrase comes from
// Gwenhywfar's password cache, as from aqhbci-tool4's pin file.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "fixtures/temp_folder.h"
#include "gwen_api.h"
#include "medium.h"
#include "token.h"

extern "C" {
#include <gwenhywfar/buffer.h>
#include <gwenhywfar/cgui.h>
#include <gwenhywfar/db.h>
#include <gwenhywfar/gwenhywfar.h>
#include <gwenhywfar/plugin.h>
#include <gwenhywfar/text.h>
}

namespace vmzim::gwen {
namespace {

// Used both to make the key files and as the entry in the password cache; the two must agree or
// the token does not open.
constexpr char kPassphrase[] = "token secret";

// The variable is set before Loaded() is called, so the component under test is already named
// there. The last argument 1 overwrites a value inherited from the environment.
Component& TheComponent() {
  setenv("VMZIMRDH_LIBRARY", VMZIM_TEST_COMPONENT, 1);
  return Component::Loaded();
}

// Makes one UTF-16 unit of each byte without decoding UTF-8, so it suits ASCII text such as the
// paths used here.
std::u16string Units(const std::string& bytes) {
  return std::u16string(bytes.begin(), bytes.end());
}

// A native key file with the user keys 129 and 134.
void MakeKeyFile(const std::string& path) {
  // The file must exist before a Medium can authenticate to it, and the keys are generated after
  // that. The Medium goes out of scope on return, before a token opens the file.
  CreateNativeKeyFile(TheComponent(), path, PassphraseFromUtf8(kPassphrase));
  Medium medium(TheComponent());
  medium.Authenticate(Units(path), PassphraseFromUtf8(kPassphrase));
  medium.GeneratePrivateKey(kUserSignatureKey);
  medium.GeneratePrivateKey(kUserCipherKey);
}

// Opens the file with a Medium of its own and turns the attribute's hex text, two digits a byte,
// into 96 bytes. EXPECT_TRUE reports a text that does not convert.
Bytes ModulusOf(const std::string& path, LONG keyId) {
  Medium medium(TheComponent());
  medium.Authenticate(Units(path), PassphraseFromUtf8(kPassphrase));
  Bytes modulus(96);
  EXPECT_TRUE(BytesOfHex(medium.KeyAttribute(keyId, kModulusAttribute), modulus.data(), 96));
  return modulus;
}

// Big-endian numbers of 96 bytes.
bool Less(const Bytes& a, const Bytes& b) { return a < b; }
// Adds two numbers of equal length and returns one byte more, whose first byte takes the last
// carry: FF + 01 gives 01 00.
Bytes Sum(const Bytes& a, const Bytes& b) {
  Bytes sum(a.size() + 1);
  unsigned carry = 0;
  for (std::size_t i = a.size(); i-- > 0;) {
    // At most 255 + 255 + 1 = 511, so the low byte is the digit and the shift leaves a carry of 0
    // or 1.
    carry += a[i] + b[i];
    sum[i + 1] = static_cast<unsigned char>(carry);
    carry >>= 8;
  }
  sum[0] = static_cast<unsigned char>(carry);
  return sum;
}
// Puts a zero byte in front, so that a 96-byte modulus can be compared with a 97-byte Sum. Less
// compares from the front and matches numeric order only when both lengths are equal.
Bytes Widened(const Bytes& a) {
  Bytes wide(a.size() + 1, 0);
  for (std::size_t i = 0; i < a.size(); ++i) wide[i + 1] = a[i];
  return wide;
}

// Runs each test on two fresh key files: the token opens user_, while bank_ plays the bank and
// holds the private halves of the keys imported as bank keys. Gwenhywfar and its GUI are set up
// once for the suite; the token is opened anew for each test.
class TokenTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    GWEN_Init();
    gui_ = GWEN_Gui_CGui_new();
    // Without a terminal dialogue the passphrase has to come from the password cache filled in
    // SetUp.
    GWEN_Gui_AddFlags(gui_, GWEN_GUI_FLAGS_NONINTERACTIVE);
    GWEN_Gui_SetGui(gui_);
  }
  static void TearDownTestSuite() {
    // The GUI is withdrawn before it is freed, so Gwenhywfar is not left with a pointer to freed
    // memory.
    GWEN_Gui_SetGui(nullptr);
    GWEN_Gui_free(gui_);
    GWEN_Fini();
  }

  void SetUp() override {
    user_ = folder_.File("user.rdh");
    bank_ = folder_.File("bank.rdh");
    MakeKeyFile(user_);
    MakeKeyFile(bank_);
    // The password cache, keyed as Gwenhywfar names the token's access pin.
    GWEN_BUFFER* name = GWEN_Buffer_new(0, 256, 0, 1);
    // The name is escaped because a GWEN_DB path takes a slash as a group separator, and the file
    // path contains slashes.
    GWEN_Text_EscapeToBufferTolerant(("PASSWORD_vmzimrdh_" + user_).c_str(), name);
    GWEN_DB_NODE* passwords = GWEN_DB_Group_new("passwords");
    GWEN_DB_SetCharValue(passwords, GWEN_DB_FLAGS_OVERWRITE_VARS, GWEN_Buffer_GetStart(name),
                         kPassphrase);
    GWEN_Buffer_free(name);
    // The GUI takes over the group, so it is not freed here. It must be in place before Reopen,
    // where opening the token needs the passphrase.
    GWEN_Gui_SetPasswordDb(gui_, passwords, 0);
    Reopen();
  }
  // Runs before the members are destroyed, so the token is closed while folder_ still exists.
  void TearDown() override { Close(); }

  // Replaces the token by a new object, so what a test reads afterwards comes from the files and
  // not from the old token's memory.
  void Reopen() {
    Close();
    token_ = NewToken(user_.c_str());
    ASSERT_EQ(GWEN_Crypt_Token_Open(token_, 0, 0), 0);
  }
  // May be called repeatedly: token_ is null before the first Reopen and again after each Close.
  void Close() {
    if (token_ != nullptr) {
      GWEN_Crypt_Token_Close(token_, 0, 0);
      GWEN_Crypt_Token_free(token_);
      token_ = nullptr;
    }
  }

  // Imports a public key of the bank's file as the bank key keyId.
  int ImportBankKey(LONG keyId, LONG bankFileKey) {
    // The bank's own key pair lies in bank_ under a user key number. Its public half is stored in
    // the user's file under a bank key number, so callers pair kBankCipherKey with kUserCipherKey.
    const Bytes modulus = ModulusOf(bank_, bankFileKey);
    static const uint8_t kExponent[] = {1, 0, 1};
    GWEN_CRYPT_TOKEN_KEYINFO* info =
        GWEN_Crypt_Token_KeyInfo_new(TokenKeyId(1, keyId), GWEN_Crypt_CryptAlgoId_Rsa, 96);
    GWEN_Crypt_Token_KeyInfo_SetModulus(info, modulus.data(), 96);
    GWEN_Crypt_Token_KeyInfo_SetExponent(info, kExponent, 3);
    GWEN_Crypt_Token_KeyInfo_SetKeyNumber(info, 1);
    GWEN_Crypt_Token_KeyInfo_SetKeyVersion(info, 2);
    // The flags say which fields of the info are filled in; number and version would otherwise
    // count as not given.
    GWEN_Crypt_Token_KeyInfo_SetFlags(
        info, GWEN_CRYPT_TOKEN_KEYFLAGS_HASMODULUS | GWEN_CRYPT_TOKEN_KEYFLAGS_HASEXPONENT |
                  GWEN_CRYPT_TOKEN_KEYFLAGS_HASKEYNUMBER | GWEN_CRYPT_TOKEN_KEYFLAGS_HASKEYVERSION);
    // The token does not take over the info, which is therefore freed here whether the call
    // succeeded or not.
    const int rv = GWEN_Crypt_Token_SetKeyInfo(token_, TokenKeyId(1, keyId), info, 0);
    GWEN_Crypt_Token_KeyInfo_free(info);
    return rv;
  }

  // Signs a digest that must be 20 bytes long. On success the signature has its true length and
  // counter holds the value used; on failure the signature is empty.
  int Sign(const Bytes& digest, Bytes& signature, uint32_t& counter,
           GWEN_CRYPT_PADDALGOID padding = GWEN_Crypt_PaddAlgoId_Iso9796_1A4) {
    GWEN_CRYPT_PADDALGO* algorithm = GWEN_Crypt_PaddAlgo_new(padding);
    signature.assign(256, 0);
    // Goes in as the size of the buffer and comes back as the length of the signature, 96 for
    // these keys.
    uint32_t length = 256;
    const int rv = GWEN_Crypt_Token_Sign(token_, TokenKeyId(1, kUserSignatureKey), algorithm,
                                         digest.data(), 20, signature.data(), &length, &counter, 0);
    signature.resize(rv == 0 ? length : 0);
    GWEN_Crypt_PaddAlgo_free(algorithm);
    return rv;
  }

  // Works on a copy because the info returned by GetKeyInfo belongs to the token. The flags are
  // replaced, not added to, so the call offers the sign counter alone and the copied modulus and
  // exponent are not put forward for storing.
  int SetCounter(uint32_t next) {
    GWEN_CRYPT_TOKEN_KEYINFO* info = GWEN_Crypt_Token_KeyInfo_dup(
        GWEN_Crypt_Token_GetKeyInfo(token_, TokenKeyId(1, kUserSignatureKey), 0xFFFFFFFF, 0));
    GWEN_Crypt_Token_KeyInfo_SetSignCounter(info, next);
    GWEN_Crypt_Token_KeyInfo_SetFlags(info, GWEN_CRYPT_TOKEN_KEYFLAGS_HASSIGNCOUNTER);
    const int rv = GWEN_Crypt_Token_SetKeyInfo(token_, TokenKeyId(1, kUserSignatureKey), info, 0);
    GWEN_Crypt_Token_KeyInfo_free(info);
    return rv;
  }

  // Reads the next counter without using it up, so tests can check it between signatures.
  uint32_t CounterInKeyInfo() {
    return GWEN_Crypt_Token_KeyInfo_GetSignCounter(
        GWEN_Crypt_Token_GetKeyInfo(token_, TokenKeyId(1, kUserSignatureKey), 0xFFFFFFFF, 0));
  }

  static GWEN_GUI* gui_;
  fixture::TempFolder folder_;
  std::string user_, bank_;
  // Null lets the Close inside the first Reopen do nothing.
  GWEN_CRYPT_TOKEN* token_ = nullptr;
};

GWEN_GUI* TokenTest::gui_ = nullptr;

TEST_F(TokenTest, EnciphersForAndVerifiesTheBankWithKeysImportedThroughSetKeyInfo) {
  ASSERT_EQ(ImportBankKey(kBankCipherKey, kUserCipherKey), 0);
  ASSERT_EQ(ImportBankKey(kBankSignatureKey, kUserSignatureKey), 0);
  Reopen();  // the imported keys are in the key file
  const GWEN_CRYPT_TOKEN_KEYINFO* cipher =
      GWEN_Crypt_Token_GetKeyInfo(token_, TokenKeyId(1, kBankCipherKey), 0xFFFFFFFF, 0);
  ASSERT_NE(cipher, nullptr);
  EXPECT_EQ(GWEN_Crypt_Token_KeyInfo_GetModulusLen(cipher), 96u);
  EXPECT_EQ(GWEN_Crypt_Token_KeyInfo_GetKeyVersion(cipher), 2u);

  const uint8_t sessionKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  uint8_t cryptogram[96];
  uint32_t length = sizeof(cryptogram);
  // Fills the 16-byte key with leading zeros up to the 96 bytes of the RSA block.
  GWEN_CRYPT_PADDALGO* leftZero = GWEN_Crypt_PaddAlgo_new(GWEN_Crypt_PaddAlgoId_LeftZero);
  ASSERT_EQ(GWEN_Crypt_Token_Encipher(token_, TokenKeyId(1, kBankCipherKey), leftZero, sessionKey,
                                      16, cryptogram, &length, 0),
            0);
  GWEN_Crypt_PaddAlgo_free(leftZero);
  Medium bank(TheComponent());
  bank.Authenticate(Units(bank_), PassphraseFromUtf8(kPassphrase));
  // The private key in the bank's file recovers the session key only if the modulus imported into
  // the token was the matching one.
  const SecretBytes plain =
      bank.DecryptSessionKey(kUserCipherKey, Bytes(cryptogram, cryptogram + 96));
  ASSERT_EQ(plain.Size(), 16u);
  EXPECT_EQ(std::memcmp(plain.Data(), sessionKey, 16), 0) << "the bank's file deciphers it";

  // The mode is set before signing because the token below verifies against ISO 9796 padding.
  bank.PutParameter(u"SignatureMode", u"ISO9796");
  Bytes digest(20, 0x5A);
  const Bytes signature = bank.SignMessageDigest(kUserSignatureKey, digest);
  GWEN_CRYPT_PADDALGO* iso = GWEN_Crypt_PaddAlgo_new(GWEN_Crypt_PaddAlgoId_Iso9796_1A4);
  EXPECT_EQ(GWEN_Crypt_Token_Verify(token_, TokenKeyId(1, kBankSignatureKey), iso, digest.data(),
                                    20, signature.data(), 96, 0, 0),
            0);
  // One changed bit must make the same signature fail, which shows that the success above depended
  // on the digest.
  digest[0] ^= 1;
  EXPECT_EQ(GWEN_Crypt_Token_Verify(token_, TokenKeyId(1, kBankSignatureKey), iso, digest.data(),
                                    20, signature.data(), 96, 0, 0),
            GWEN_ERROR_VERIFY);
  GWEN_Crypt_PaddAlgo_free(iso);
}

TEST_F(TokenTest, DeciphersWhatTheBankEnciphersForTheUser) {
  const GWEN_CRYPT_TOKEN_KEYINFO* cipher =
      GWEN_Crypt_Token_GetKeyInfo(token_, TokenKeyId(1, kUserCipherKey), 0xFFFFFFFF, 0);
  // Points into the token's key info, so the token has to stay open until the modulus has been
  // imported below.
  const uint8_t* n = GWEN_Crypt_Token_KeyInfo_GetModulusData(cipher);
  SecretBytes sessionKey(16);
  // Distinct bytes A0 to AF, none of them zero, so a shifted or shortened key could not pass the
  // comparison.
  for (std::size_t i = 0; i < 16; ++i) sessionKey.Data()[i] = static_cast<unsigned char>(0xA0 + i);
  Bytes cryptogram;
  {
    Medium bank(TheComponent());
    bank.Authenticate(Units(bank_), PassphraseFromUtf8(kPassphrase));
    bank.ImportPublicKey(kBankCipherKey, 1, 1, n, 96);
    cryptogram = bank.EncryptSessionKey(kBankCipherKey, sessionKey);
  }
  // As AqBanking asks: the whole block, no padding, the key in its last 16 bytes.
  GWEN_CRYPT_PADDALGO* none = GWEN_Crypt_PaddAlgo_new(GWEN_Crypt_PaddAlgoId_None);
  uint8_t plain[96] = {};
  uint32_t length = sizeof(plain);
  ASSERT_EQ(GWEN_Crypt_Token_Decipher(token_, TokenKeyId(1, kUserCipherKey), none,
                                      cryptogram.data(), 96, plain, &length, 0),
            0);
  ASSERT_EQ(length, 16u);
  // With length 16 the offset is 0. A caller that takes the last 16 bytes of a full block would
  // use the same sum, 96 - 16 = 80.
  EXPECT_EQ(std::memcmp(plain + length - 16, sessionKey.Data(), 16), 0);
  EXPECT_EQ(GWEN_Crypt_Token_Decipher(token_, TokenKeyId(1, kBankCipherKey), none,
                                      cryptogram.data(), 96, plain, &length, 0),
            GWEN_ERROR_INVALID)
      << "only the user's cipher key deciphers";
  GWEN_Crypt_PaddAlgo_free(none);
}

TEST_F(TokenTest, TheSameBankKeyPassedBackStaysActive) {
  ASSERT_EQ(ImportBankKey(kBankCipherKey, kUserCipherKey), 0);
  // The token is closed while the medium changes the file, and Reopen then reads the activated
  // key.
  Close();
  {
    Medium medium(TheComponent());
    medium.Authenticate(Units(user_), PassphraseFromUtf8(kPassphrase));
    medium.ActivateKey(kBankCipherKey);
  }
  Reopen();
  // Looks the info up anew at each call, since Reopen replaces the token and an earlier pointer
  // would be stale.
  const auto description = [&] {
    return std::string(GWEN_Crypt_Token_KeyInfo_GetKeyDescr(
        GWEN_Crypt_Token_GetKeyInfo(token_, TokenKeyId(1, kBankCipherKey), 0xFFFFFFFF, 0)));
  };
  ASSERT_EQ(description(), "bank cipher key (150), active");
  // As gct-tool setsignseq and setkey pass a key info back: whole.
  GWEN_CRYPT_TOKEN_KEYINFO* same = GWEN_Crypt_Token_KeyInfo_dup(
      GWEN_Crypt_Token_GetKeyInfo(token_, TokenKeyId(1, kBankCipherKey), 0xFFFFFFFF, 0));
  // Unlike in SetCounter, the copy keeps its flags, so modulus and exponent are passed again too.
  // An identical key must not be treated as a new one that has yet to be activated.
  EXPECT_EQ(GWEN_Crypt_Token_SetKeyInfo(token_, TokenKeyId(1, kBankCipherKey), same, 0), 0);
  GWEN_Crypt_Token_KeyInfo_free(same);
  Reopen();
  EXPECT_EQ(description(), "bank cipher key (150), active");
}

TEST_F(TokenTest, DirectSignGivesTheRawValueAndOtherwiseTheLesserOfSAndNMinusS) {
  const GWEN_CRYPT_TOKEN_KEYINFO* key =
      GWEN_Crypt_Token_GetKeyInfo(token_, TokenKeyId(1, kUserSignatureKey), 0xFFFFFFFF, 0);
  const uint8_t* n = GWEN_Crypt_Token_KeyInfo_GetModulusData(key);
  // Copied out, so the comparison does not depend on the key info while the token signs.
  const Bytes modulus(n, n + GWEN_Crypt_Token_KeyInfo_GetModulusLen(key));
  const Bytes digest(20, 0x33);
  Bytes iso, direct;
  uint32_t first = 0, second = 0;
  ASSERT_EQ(Sign(digest, iso, first), 0);
  // The first signature was made without this mode. Digest and key stay the same, so the two
  // results can differ only in their form.
  GWEN_Crypt_Token_AddModes(token_, GWEN_CRYPT_TOKEN_MODE_DIRECT_SIGN);
  ASSERT_EQ(Sign(digest, direct, second), 0);
  ASSERT_EQ(iso.size(), 96u);
  ASSERT_EQ(direct.size(), 96u);
  // The two forms are s and n - s: equal, or adding up to n.
  EXPECT_TRUE(iso == direct || Sum(iso, direct) == Widened(modulus));
  // ISO 9796-1's form is the lesser: twice it stays below n.
  EXPECT_TRUE(Less(Sum(iso, iso), Widened(modulus)));
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(CounterInKeyInfo(), 3u) << "AqBanking reads the next counter from the key info";
}

TEST_F(TokenTest, CounterMayBeRaisedButNeverLoweredAndSurvivesReopening) {
  uint32_t counter = 0;
  Bytes signature;
  EXPECT_EQ(SetCounter(10), 0);
  ASSERT_EQ(Sign(Bytes(20, 1), signature, counter), 0);
  EXPECT_EQ(counter, 10u);
  // The signature used 10, so 11 is next and 5 would go back to lower numbers. The refusal must
  // leave 11 in place, as the check after reopening shows.
  EXPECT_EQ(SetCounter(5), GWEN_ERROR_INVALID);
  Reopen();
  EXPECT_EQ(CounterInKeyInfo(), 11u);
}

TEST_F(TokenTest, RefusesWhatTheKeyFileCannotDo) {
  uint32_t counter = 0;
  Bytes signature;
  // The padding is refused before a counter is reserved, so the first real signature would still
  // get 1.
  EXPECT_EQ(Sign(Bytes(20, 1), signature, counter, GWEN_Crypt_PaddAlgoId_Pkcs1_2),
            GWEN_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(CounterInKeyInfo(), 1u) << "a refused signature uses no counter";
  GWEN_CRYPT_TOKEN_KEYINFO* info = GWEN_Crypt_Token_KeyInfo_dup(
      GWEN_Crypt_Token_GetKeyInfo(token_, TokenKeyId(1, kUserSignatureKey), 0xFFFFFFFF, 0));
  // The copy keeps its other fields, so the changed key number is the one thing the token has to
  // refuse.
  GWEN_Crypt_Token_KeyInfo_SetKeyNumber(info, 2);
  EXPECT_EQ(GWEN_Crypt_Token_SetKeyInfo(token_, TokenKeyId(1, kUserSignatureKey), info, 0),
            GWEN_ERROR_NOT_SUPPORTED);
  GWEN_Crypt_Token_KeyInfo_free(info);
  EXPECT_EQ(GWEN_Crypt_Token_GetKeyInfo(token_, TokenKeyId(2, kUserSignatureKey), 0, 0), nullptr)
      << "no second context";
}

// The plugin module as Gwenhywfar loads it: its factory's plugin tells key
// files of the component's layouts from other files by their first bytes.
TEST(PluginTest, ChecksTokensByTheKeyFileLayouts) {
  fixture::TempFolder folder;
  const std::string native = folder.File("keys.rdh");
  CreateNativeKeyFile(TheComponent(), native, PassphraseFromUtf8(kPassphrase));
  fixture::WriteFileText(folder.File("keys.ini"), "[RDH]\nBankCode=1\n");
  fixture::WriteFileText(folder.File("other.txt"), std::string(100, 'x'));
  // RTLD_NOW resolves the symbols at once, so an unresolved function fails here and not at a later
  // call. RTLD_LOCAL keeps the module's symbols from serving libraries loaded afterwards.
  void* module = dlopen(VMZIM_TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  using Factory = GWEN_PLUGIN* (*)(GWEN_PLUGIN_MANAGER*, const char*, const char*);
  const auto factory = reinterpret_cast<Factory>(dlsym(module, "ct_vmzimrdh_factory"));
  ASSERT_NE(factory, nullptr);
  // This test does not use the TokenTest fixture and so has to initialise and end Gwenhywfar
  // itself.
  GWEN_Init();
  GWEN_PLUGIN_MANAGER* manager = GWEN_PluginManager_new("ct", "gwenhywfar");
  GWEN_PLUGIN* plugin = factory(manager, "vmzimrdh", VMZIM_TEST_PLUGIN);
  EXPECT_EQ(GWEN_Crypt_Token_Plugin_GetDeviceType(plugin), GWEN_Crypt_Token_Device_File);
  struct Case {
    std::string name;
    int result;
  };
  // A missing file gives the same answer as one of a foreign layout; an empty name has an error of
  // its own.
  const Case kCases[] = {
      {native, 0},
      {native + "?ContactIndex=1", 0},  // the path decides, not the query
      {folder.File("keys.ini"), 0},
      {folder.File("other.txt"), GWEN_ERROR_NOT_SUPPORTED},
      {folder.File("missing.rdh"), GWEN_ERROR_NOT_SUPPORTED},
      {"", GWEN_ERROR_BAD_NAME},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    GWEN_BUFFER* name = GWEN_Buffer_new(0, 256, 0, 1);
    GWEN_Buffer_AppendString(name, row.name.c_str());
    EXPECT_EQ(GWEN_Crypt_Token_Plugin_CheckToken(plugin, name), row.result);
    GWEN_Buffer_free(name);
  }
  // The plugin goes before its manager. The module is still loaded here, as the plugin's code lies
  // in it.
  GWEN_Plugin_free(plugin);
  GWEN_PluginManager_free(manager);
  GWEN_Fini();
}

}  // namespace
}  // namespace vmzim::gwen
