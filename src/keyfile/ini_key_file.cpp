#include "keyfile/ini_key_file.h"

#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "crypto/hex.h"
#include "keyfile/key_name.h"
#include "support/errors.h"

namespace {

constexpr std::string_view kSection = "RDH";
constexpr std::string_view kStatusValue = "Status";
// Status of a file without a "Status" value.
constexpr std::int32_t kDefaultStatus = 2;

struct TextValue {
  ContactField field;
  std::string_view key;
};

// In the order in which WriteContactStrings writes them.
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

WideString DecimalText(std::int32_t value) {
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
  return WidenLatin1(text, n > 0 ? static_cast<std::size_t>(n) : 0);
}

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

}  // namespace

IniKeyFile::IniKeyFile(platform::FileHandle file) : KeyFile(std::move(file)) {}

void IniKeyFile::Load(const WideString& filePath, const WideString& /*userName*/,
                      const WideString& /*passphrase*/) {
  CloseFile();
  filePath_ = filePath;
  profile_.SetPath(filePath);
  profile_.SetSection(kSection);

  WideString status = profile_.ReadValue(kStatusValue);
  PutStatus(status.IsEmpty() ? kDefaultStatus : status.ParseLeadingNumber(false), false);
  for (const TextValue& text : kTextValues) {
    if (text.field == ContactField::BankUserID) {
      PutField(text.field, WideString(), false);
    } else {
      PutField(text.field, profile_.ReadValue(text.key), false);
    }
  }
  const WideString bankCipherKeyName = profile_.ReadValue(kBankCipherKeyName);
  if (!bankCipherKeyName.IsEmpty()) {
    PutBankUserID(ParseKeyName(bankCipherKeyName).userId, false);
  }
  for (const IniKeyEntries& entries : kKeyEntries) LoadKey(entries);
}

void IniKeyFile::LoadKey(const IniKeyEntries& entries) {
  WideString statusText = profile_.ReadValue(entries.status);
  const KeyName name = ParseKeyName(profile_.ReadValue(entries.name));
  const WideString publicText = profile_.ReadValue(entries.publicKey);
  const WideString privateText =
      entries.privateKey.empty() ? WideString() : profile_.ReadValue(entries.privateKey);
  RsaKeyRecord record;
  if (!statusText.IsEmpty()) {
    record.status = statusText.ParseLeadingNumber(false);
    record.keyNumber = name.keyNumber;
    record.keyVersion = name.keyVersion;
    HexToBytes(publicText.View(), record.modulus.data(), kRsaBytes);
    HexToBytes(privateText.View(), record.exponent.data(), kRsaBytes);
  }
  PutKey(record, entries.keyId, true);
}

void IniKeyFile::WriteStatus() { profile_.WriteValue(kStatusValue, DecimalText(GetStatus())); }

void IniKeyFile::WriteContactStrings() {
  std::array<ProfileSection::Entry, kContactFieldCount> entries{};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i] = {kTextValues[i].key, &Current().Field(kTextValues[i].field)};
  }
  profile_.WriteValues(entries);
}

void IniKeyFile::WriteKey(KeyId keyId) {
  const RsaKeyRecord record = GetKey(keyId);
  const IniKeyEntries* entries = nullptr;
  for (const IniKeyEntries& candidate : kKeyEntries) {
    if (candidate.keyId == keyId) entries = &candidate;
  }
  if (entries == nullptr) return;  // 142 and 143 live in memory only

  WideString status, name, publicText, privateText;
  if (!record.IsEmpty()) {
    status = DecimalText(record.status);
    KeyName keyName;
    keyName.countryCode = GetCountryCode().ParseLeadingNumber(false);
    keyName.bankCode = GetBankCode();
    keyName.userId = IsUserKeyId(keyId) ? GetUserID() : GetBankUserID();
    keyName.keyType = KeyTypeOf(keyId);
    keyName.keyNumber = record.keyNumber;
    keyName.keyVersion = record.keyVersion;
    name = FormatKeyName(keyName);
    publicText = BytesToHex(record.modulus.data(), kRsaBytes);
    privateText = BytesToHex(record.exponent.data(), kRsaBytes);
  }
  const ProfileSection::Entry values[] = {{entries->status, &status},
                                          {entries->name, &name},
                                          {entries->publicKey, &publicText},
                                          {entries->privateKey, &privateText}};
  profile_.WriteValues(std::span(values, entries->privateKey.empty() ? 3 : 4));
}

void IniKeyFile::ChangePassphrase(const WideString& /*newPassphrase*/) {}
