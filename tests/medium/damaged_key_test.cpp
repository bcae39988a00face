// Private keys that are no RSA keys: the private operation fails its check,
// and signing and decrypting report a damaged key file and hand out
// nothing; a native file whose damaged key decides the passphrase check is
// reported damaged when another of its user keys opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key_file_fixtures.h"
#include "keyfile/native_layout.h"
#include "medium_host.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;
using namespace vmzim::keyfile;
using namespace vmzim::medium;
using namespace vmzim::com;

namespace {

constexpr std::u16string_view kDigest = u"0123456789ABCDEF0123456789ABCDEF01234567";

std::string Narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

// The INI file of the known key with the private keys' n or d replaced.
std::string IniWith(const std::string& modulus, const std::string& exponent) {
  std::string text = KnownKeyIniText();
  const std::string n = Narrow(known_key::kModulus);
  const std::string d = Narrow(known_key::kPrivateExponent);
  for (const char* key : {"UserSignature", "UserCiphering"}) {
    const std::string publicLine = std::string(key) + "PublicKey=" + n;
    const std::string privateLine = std::string(key) + "PrivateKey=" + d;
    text.replace(text.find(publicLine), publicLine.size(),
                 std::string(key) + "PublicKey=" + modulus);
    text.replace(text.find(privateLine), privateLine.size(),
                 std::string(key) + "PrivateKey=" + exponent);
  }
  return text;
}

// One hex digit changed at index.
std::string Changed(std::string hex, std::size_t index) {
  hex[index] = hex[index] == '0' ? '1' : '0';
  return hex;
}

void ExpectDamagedKey(MediumHost& host, LONG keyId, const std::string& what) {
  const Answer signature = host.Call(&SecurityMedium::SignMessageDigest, keyId, kDigest);
  EXPECT_EQ(signature.hr, E_FAIL) << what;
  EXPECT_FALSE(signature.text.has_value()) << what;
  EXPECT_EQ(TakeThreadError().description, MessageDescription(MessageId::DamagedFile)) << what;
}

void ExpectDamagedCipherKey(MediumHost& host, const std::string& what) {
  const Answer sessionKey =
      host.Call(&SecurityMedium::DecryptSessionKey, kUserCipherKey, known_key::kCryptogram);
  EXPECT_EQ(sessionKey.hr, E_FAIL) << what;
  EXPECT_FALSE(sessionKey.text.has_value()) << what;
  EXPECT_EQ(TakeThreadError().description, MessageDescription(MessageId::DamagedFile)) << what;
}

TEST(DamagedPrivateKey, SignAndDecryptReportMessage12AndGiveNothing) {
  const std::string n = Narrow(known_key::kModulus);
  const std::string d = Narrow(known_key::kPrivateExponent);
  const std::string zero(192, '0');
  std::string even = n;
  even.back() = '2';  // ...23 -> ...22
  const struct {
    const char* what;
    std::string modulus, exponent;
  } records[] = {
      {"zero modulus", zero, d},
      {"modulus 1", zero.substr(1) + "1", d},
      {"even modulus", even, d},
      {"exponent 0", n, zero},
      {"exponent 1", n, zero.substr(1) + "1"},
      {"one digit of d changed", n, Changed(d, 100)},
      {"one digit of n changed", Changed(n, 60), d},
  };
  for (const auto& record : records) {
    MemoryKeyFiles files;
    files.Put("damaged.ini", IniWith(record.modulus, record.exponent));
    MediumHost host(files.Env());
    ASSERT_EQ(host.AuthenticateFile("damaged.ini", u""), S_OK) << record.what;
    for (const std::u16string_view mode : {u"ISO9796", u"RSA"}) {
      ASSERT_EQ(host.Call(&SecurityMedium::PutParameter, u"SignatureMode", mode), S_OK);
      ExpectDamagedKey(host, kUserSignatureKey, record.what);
    }
    ExpectDamagedCipherKey(host, record.what);
  }
}

// The generated native file with the pending keys 142 and 143 generated too:
// all four user keys under the passphrase.
std::vector<std::uint8_t> FourUserKeyFile() {
  MemoryKeyFiles files;
  files.Put("keys.rdh", GeneratedNativeFile());
  {
    MediumHost host(files.Env());
    EXPECT_EQ(host.AuthenticateFile("keys.rdh", kGeneratedPassphrase), S_OK);
    for (const LONG keyId : {kNewUserCipherKey, kNewUserSignatureKey}) {
      EXPECT_EQ(host.Call(&SecurityMedium::GeneratePrivateKey, keyId), S_OK);
    }
  }
  return files.Bytes("keys.rdh");
}

// One user key's private part damaged, each key in turn: with the right
// passphrase the file is damaged (message 12) where that key decides the
// passphrase check and opens where an intact key decides it, the damaged key
// then failing when used; a wrong passphrase is message 10 throughout.
TEST(DamagedPrivateKey, NativeFileWithOneUserKeyDamaged) {
  static const std::vector<std::uint8_t> good = FourUserKeyFile();
  ASSERT_FALSE(good.empty());
  const struct {
    std::size_t field;  // within the slot
    const char* what;
  } kParts[] = {{native_layout::kSlotExponent + 40, "exponent"},
                {native_layout::kSlotModulus + 10, "modulus"}};
  const struct {
    LONG damaged;
    HRESULT rightPassphrase;  // E_FAIL: with message 12
  } kKeys[] = {
      {kUserCipherKey, E_FAIL},  // decides the check; 129 shows the passphrase right
      {kUserSignatureKey, S_OK},
      {kNewUserCipherKey, S_OK},
      {kNewUserSignatureKey, S_OK},
  };
  MemoryKeyFiles files;
  const std::string file = "keys.rdh";
  for (const auto& key : kKeys) {
    for (const auto& part : kParts) {
      const std::string what = std::to_string(key.damaged) + " " + part.what;
      std::vector<std::uint8_t> bytes = good;
      bytes[native_layout::SlotOffset(static_cast<KeyId>(key.damaged)) + part.field] ^= 0x01;
      files.Put(file, bytes);
      MediumHost host(files.Env());
      ASSERT_EQ(host.AuthenticateFile(file, kGeneratedPassphrase), key.rightPassphrase) << what;
      if (key.rightPassphrase != S_OK) {
        EXPECT_EQ(TakeThreadError().description, MessageDescription(MessageId::DamagedFile))
            << what;
      } else if (key.damaged == kUserSignatureKey) {
        ExpectDamagedKey(host, kUserSignatureKey, what);
      } else if (key.damaged == kNewUserCipherKey) {
        const Answer sessionKey =
            host.Call(&SecurityMedium::DecryptSessionKey, kNewUserCipherKey, u"0102");
        EXPECT_EQ(sessionKey.hr, E_FAIL) << what;
        EXPECT_EQ(TakeThreadError().description, MessageDescription(MessageId::DamagedFile))
            << what;
      }
      if (key.rightPassphrase == S_OK) {
        EXPECT_EQ(host.Call(&SecurityMedium::DecryptSessionKey, kUserCipherKey, u"0102").hr, S_OK)
            << what;
      }
      host.Restart();
      EXPECT_EQ(host.AuthenticateFile(file, u"geheim-768"), E_FAIL) << what;
      EXPECT_EQ(TakeThreadError().description, MessageDescription(MessageId::WrongPassphrase))
          << what;
    }
  }
}

// A file whose only user key is damaged: nothing tells the damage from a
// wrong passphrase, which is what it reads as.
TEST(DamagedPrivateKey, NativeFileWithItsOnlyUserKeyDamaged) {
  MemoryKeyFiles files;
  const std::string file = "keys.rdh";
  files.Put(file, GeneratedNativeFile());
  {
    MediumHost host(files.Env());
    ASSERT_EQ(host.AuthenticateFile(file, kGeneratedPassphrase), S_OK);
    ASSERT_EQ(host.Call(&SecurityMedium::EraseKey, kUserSignatureKey), S_OK);
  }
  std::vector<std::uint8_t> bytes = files.Bytes(file);
  bytes[native_layout::SlotOffset(kUserCipherKey) + native_layout::kSlotExponent + 40] ^= 0x01;
  files.Put(file, bytes);
  MediumHost host(files.Env());
  EXPECT_EQ(host.AuthenticateFile(file, kGeneratedPassphrase), E_FAIL);
  EXPECT_EQ(TakeThreadError().description, MessageDescription(MessageId::WrongPassphrase));
}

}  // namespace
