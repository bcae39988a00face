/*
 * Builds the key files the medium tests start from and reads a medium's state back as text. The
 * INI text with the known key is the root: GeneratedNativeFile opens a medium on it, saves it as a
 * native file, gives that file fresh user keys and erased bank keys, and hands the same bytes to
 * each caller. The readers go through a MediumHost, so they see what a host would see.
 */
#include "key_file_fixtures.h"

#include <gtest/gtest.h>

#include "keyfile/key_file.h"
#include "platform/random_source.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;
using namespace vmzim::keyfile;
using namespace vmzim::medium;
using namespace vmzim::com;

// The order must match kContactParameters, because ExpectContact pairs the two by index. The index
// is not checked, so i must stay below 8.
std::u16string_view ContactText(const ContactTexts& contact, std::size_t i) {
  const std::u16string_view texts[] = {contact.countryCode,
                                       contact.bankCode,
                                       contact.userId,
                                       contact.customerId,
                                       contact.bankUserId,
                                       contact.communicationsService,
                                       contact.communicationsAddress,
                                       contact.communicationsAddressSuffix};
  return texts[i];
}

std::string KnownKeyIniText() {
  // The constants are UTF-16 and the INI text is bytes; copying unit by unit keeps the digits
  // because they are ASCII.
  const std::string n(known_key::kModulus.begin(), known_key::kModulus.end());
  const std::string d(known_key::kPrivateExponent.begin(), known_key::kPrivateExponent.end());
  // All four keys share one modulus, so a medium on this file holds the private half of the bank
  // keys too. The cipher key name ending in 2:3 sets number 2, version 3, from which the tests
  // expect a successor 2/4.
  return "[RDH]\n"
         "Status=2\n"
         "CountryCode=280\n"
         "BankCode=12030000\n"
         "UserID=USER1\n"
         "CustomerID=CUSTOMER1\n"
         "CommunicationsService=2\n"
         "CommunicationsAddress=hbci.example.com\n"
         "CommunicationsAddressSuffix=443\n"
         "BankCipheringKeyName=280:12030000:BANK?:1:V:1:1\n"
         "BankCipheringKeyStatus=16\n"
         "BankCipheringKey=" +
         n +
         "\n"
         "BankSignatureKeyStatus=7\n"
         "BankSignatureKeyName=280:12030000:BANK?:1:S:1:1\n"
         "BankSignatureKey=" +
         n +
         "\n"
         "UserSignatureKeyStatus=16\n"
         "UserSignatureKeyName=280:12030000:USER1:S:1:1\n"
         "UserSignaturePublicKey=" +
         n +
         "\n"
         "UserSignaturePrivateKey=" +
         d +
         "\n"
         "UserCipheringKeyStatus=16\n"
         "UserCipheringKeyName=280:12030000:USER1:V:2:3\n"
         "UserCipheringPublicKey=" +
         n +
         "\n"
         "UserCipheringPrivateKey=" +
         d + "\n";
}

// Media write into files_, so this object must outlive each MediumHost built on it.
vmzim::platform::Environment MemoryKeyFiles::Env() noexcept {
  return Environment{files_, SystemRandom()};
}

void MemoryKeyFiles::Put(const std::string& path, std::string_view text) {
  files_.SetBytes(path, MemoryFiles::Bytes(text.begin(), text.end()));
}

void MemoryKeyFiles::Put(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  files_.SetBytes(path, bytes);
}

// A failed ASSERT leaves only this function; the caller goes on. Afterwards the medium works on
// the target file.
void SaveAsNative(MediumHost& host, const std::string& target) {
  ASSERT_EQ(host.Call(&SecurityMedium::PutParameter, u"SecurityMediaID", IdentifierOf(target)),
            S_OK)
      << target;
  ASSERT_TRUE(host.Files().PathExists(target)) << target;
}

namespace {

// Uses EXPECT throughout, since ASSERT cannot stand in a function that returns a value.
std::vector<std::uint8_t> MakeGeneratedNativeFile() {
  MemoryKeyFiles files;
  files.Put("source.ini", KnownKeyIniText());
  {
    MediumHost host(files.Env());  // holds the new file until it goes
    EXPECT_EQ(host.AuthenticateFile("source.ini", u""), S_OK);
    SaveAsNative(host, "generated.rdh");
    // Must follow the save: an INI file ignores the passphrase.
    EXPECT_EQ(host.Call(&SecurityMedium::ChangePassphrase, kGeneratedPassphrase), S_OK);
    for (const LONG keyId : {kUserSignatureKey, kUserCipherKey}) {
      EXPECT_EQ(host.Call(&SecurityMedium::GeneratePrivateKey, keyId), S_OK);
      // Generation leaves a key at status 7; activation raises it to 16, which the life cycle test
      // expects at its start.
      EXPECT_EQ(host.Call(&SecurityMedium::ActivateKey, keyId), S_OK);
    }
    for (const LONG keyId : {kBankSignatureKey, kBankCipherKey}) {
      EXPECT_EQ(host.Call(&SecurityMedium::EraseKey, keyId), S_OK);
    }
  }
  std::vector<std::uint8_t> bytes = files.Bytes("generated.rdh");
  EXPECT_FALSE(bytes.empty());
  return bytes;
}

}  // namespace

const std::vector<std::uint8_t>& GeneratedNativeFile() {
  // Built on the first call only, so the random keys are the same for all tests of one process.
  static const std::vector<std::uint8_t> bytes = MakeGeneratedNativeFile();
  return bytes;
}

void ExpectContact(MediumHost& host, const ContactTexts& expected) {
  for (std::size_t i = 0; i < std::size(kContactParameters); ++i) {
    EXPECT_EQ(host.Text(kContactParameters[i]), ContactText(expected, i))
        << std::string(kContactParameters[i].begin(), kContactParameters[i].end());
  }
}

// Gives status/number/version/modulus, for example "16/1/1/" and then the hex digits.
std::u16string KeySummary(MediumHost& host, LONG keyId) {
  return host.Attribute(keyId, kStatusAttribute) + u"/" +
         host.Attribute(keyId, kKeyNumberAttribute) + u"/" +
         host.Attribute(keyId, kKeyVersionAttribute) + u"/" +
         host.Attribute(keyId, kModulusAttribute);
}

// The order of entries is fixed, so two media can be compared by comparing their lists.
std::vector<std::u16string> MediumContents(MediumHost& host) {
  std::vector<std::u16string> contents;
  for (const std::u16string_view name : kContactParameters) {
    contents.push_back(std::u16string(name) + u"=" + host.Text(name));
  }
  contents.push_back(u"Status=" + host.Text(u"Status"));
  for (const LONG keyId : {kUserSignatureKey, kUserCipherKey, kNewUserCipherKey,
                           kNewUserSignatureKey, kBankSignatureKey, kBankCipherKey}) {
    contents.push_back(KeySummary(host, keyId));
  }
  return contents;
}
