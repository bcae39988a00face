#include "keyfile/ini_key_file.h"

#include <array>
#include <string>
#include <utility>

#include "crypto/hex.h"
#include "keyfile/decimal_text.h"
#include "keyfile/key_name.h"
#include "support/errors.h"
#include "support/secret_buffer.h"

namespace vmzim::keyfile {

namespace {

constexpr std::string_view kSection = "RDH";
constexpr std::string_view kStatusValue = "Status";
// Status of a file without a "Status" value.
constexpr std::int32_t kDefaultStatus = 2;

struct TextValue {
  ContactField field;
  std::string_view key;
};

// The contact's text values.
constexpr TextValue kTextValues[kContactFieldCount] = {
    {ContactField::CountryCode, "CountryCode"},
    {ContactField::BankCode, "BankCode"},
    {ContactField::UserID, "UserID"},
    {ContactField::CustomerID, "CustomerID"},
    {ContactField::BankUserID, "BankUserID"},
    {ContactField::CommunicationsService, "CommunicationsService"},
    {ContactField::CommunicationsAddress, "CommunicationsAddress"},
    {ContactField::CommunicationsAddressSuffix, "CommunicationsAddressSuffix"},
};

// BankUserID is not read: it comes from the bank cipher key's name.
constexpr std::string_view kBankCipherKeyName = "BankCipheringKeyName";

}  // namespace

// privateKey is empty for the bank's keys.
struct IniKeyEntries {
  KeyId keyId;
  std::string_view status;
  std::string_view name;
  std::string_view publicKey;
  std::string_view privateKey;
};

namespace {

// In the order in which Load reads them.
constexpr std::array<IniKeyEntries, 4> kKeyEntries{{
    {kBankSignatureKey, "BankSignatureKeyStatus", "BankSignatureKeyName", "BankSignatureKey", {}},
    {kBankCipherKey, "BankCipheringKeyStatus", "BankCipheringKeyName", "BankCipheringKey", {}},
    {kUserSignatureKey, "UserSignatureKeyStatus", "UserSignatureKeyName", "UserSignaturePublicKey",
     "UserSignaturePrivateKey"},
    {kUserCipherKey, "UserCipheringKeyStatus", "UserCipheringKeyName", "UserCipheringPublicKey",
     "UserCipheringPrivateKey"},
}};

// The four texts of a key as the layout stores them; all null for an
// Empty key.
struct KeyTexts {
  support::WideString status, name, publicText, privateText;
};

KeyTexts KeyTextsOf(KeyFile& file, KeyId keyId) {
  const crypto::RsaKeyRecord record = file.GetKey(keyId);
  KeyTexts texts;
  if (record.IsEmpty()) return texts;
  texts.status = DecimalText(record.status);
  KeyName keyName;
  keyName.countryCode = file.GetCountryCode().ParseLeadingNumber(false);
  keyName.bankCode = file.GetBankCode();
  keyName.userId = IsUserKeyId(keyId) ? file.GetUserID() : file.GetBankUserID();
  keyName.keyType = KeyTypeOf(keyId);
  keyName.keyNumber = record.keyNumber;
  keyName.keyVersion = record.keyVersion;
  texts.name = FormatKeyName(keyName);
  texts.publicText = crypto::BytesToHex(record.modulus.data(), crypto::kRsaBytes);
  texts.privateText = crypto::BytesToHex(record.exponent.data(), crypto::kRsaBytes);
  return texts;
}

// The entries of one key into out; returns their number (3 for the bank's
// keys, 4 for the user's).
std::size_t KeyEntries(const IniKeyEntries& names, const KeyTexts& texts,
                       ProfileSection::Entry* out) noexcept {
  out[0] = {names.status, &texts.status};
  out[1] = {names.name, &texts.name};
  out[2] = {names.publicKey, &texts.publicText};
  if (names.privateKey.empty()) return 3;
  out[3] = {names.privateKey, &texts.privateText};
  return 4;
}

constexpr std::size_t kMaxKeyEntries = 4;

}  // namespace

IniKeyFile::IniKeyFile(platform::OpenFile file, platform::Environment env)
    : KeyFile(std::move(file), env), profile_(env.files) {}

void IniKeyFile::LoadLayout(const support::WideString& /*userName*/,
                            const support::WideString& /*passphrase*/) {
  CloseFile();
  profile_.SetPath(FilePath());
  profile_.SetSection(kSection);
  profile_.Read();

  support::WideString status = profile_.ReadValue(kStatusValue);
  PutStatus(status.IsEmpty() ? kDefaultStatus : status.ParseLeadingNumber(false), false);
  for (const TextValue& text : kTextValues) {
    if (text.field == ContactField::BankUserID) {
      PutField(text.field, support::WideString(), false);
    } else {
      PutField(text.field, profile_.ReadValue(text.key), false);
    }
  }
  const support::WideString bankCipherKeyName = profile_.ReadValue(kBankCipherKeyName);
  if (!bankCipherKeyName.IsEmpty()) {
    PutBankUserID(ParseKeyName(bankCipherKeyName).userId, false);
  }
  for (const IniKeyEntries& entries : kKeyEntries) LoadKey(entries);

  // Every key goes back in canonical form, all in one write.
  std::array<KeyTexts, kKeyEntries.size()> texts;
  std::array<ProfileSection::Entry, kKeyEntries.size() * kMaxKeyEntries> entries{};
  std::size_t count = 0;
  for (std::size_t i = 0; i < kKeyEntries.size(); ++i) {
    texts[i] = KeyTextsOf(*this, kKeyEntries[i].keyId);
    count += KeyEntries(kKeyEntries[i], texts[i], entries.data() + count);
  }
  profile_.WriteValues(std::span(entries.data(), count));
}

void IniKeyFile::LoadKey(const IniKeyEntries& entries) {
  support::WideString statusText = profile_.ReadValue(entries.status);
  const KeyName name = ParseKeyName(profile_.ReadValue(entries.name));
  const support::WideString publicText = profile_.ReadValue(entries.publicKey);
  const support::WideString privateText =
      entries.privateKey.empty() ? support::WideString() : profile_.ReadValue(entries.privateKey);
  crypto::RsaKeyRecord record;
  if (!statusText.IsEmpty()) {
    record.status = statusText.ParseLeadingNumber(false);
    record.keyNumber = name.keyNumber;
    record.keyVersion = name.keyVersion;
    crypto::HexToBytes(publicText.View(), record.modulus.data(), crypto::kRsaBytes);
    crypto::HexToBytes(privateText.View(), record.exponent.data(), crypto::kRsaBytes);
  }
  PutKey(record, entries.keyId, false);
}

void IniKeyFile::WriteStatus() { profile_.WriteValue(kStatusValue, DecimalText(GetStatus())); }

// Only the changed value: another medium on the same file may have
// changed the others meanwhile, and its values must stay.
void IniKeyFile::WriteContactField(ContactField field) {
  for (const TextValue& text : kTextValues) {
    if (text.field == field) profile_.WriteValue(text.key, Current().Field(field));
  }
}

void IniKeyFile::WriteKey(KeyId keyId) { WriteKeyPair(keyId, keyId); }

// 142 and 143 live in memory only and have no values.
void IniKeyFile::WriteKeyPair(KeyId first, KeyId second) {
  const KeyId keyIds[] = {first, second};
  const std::size_t keys = first == second ? 1 : 2;
  std::array<KeyTexts, 2> texts;
  std::array<ProfileSection::Entry, 2 * kMaxKeyEntries> entries{};
  std::size_t count = 0;
  for (std::size_t i = 0; i < keys; ++i) {
    texts[i] = KeyTextsOf(*this, keyIds[i]);  // the presence check first
    for (const IniKeyEntries& names : kKeyEntries) {
      if (names.keyId == keyIds[i]) count += KeyEntries(names, texts[i], entries.data() + count);
    }
  }
  if (count != 0) profile_.WriteValues(std::span(entries.data(), count));
}

void IniKeyFile::ChangePassphrase(const support::WideString& /*newPassphrase*/) {}

}  // namespace vmzim::keyfile
