#include "keyfile/psid_key_file.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "crypto/hex.h"
#include "crypto/triple_des.h"
#include "keyfile/checked_bytes.h"
#include "keyfile/file_io.h"
#include "keyfile/hbci_segment.h"
#include "support/errors.h"
#include "support/secret_array.h"
#include "support/wipe.h"

namespace vmzim::keyfile {

namespace {

// The two-key triple-DES key and the IV of one encrypted value, taken from a
// 20-byte digest D.
struct ValueCipher {
  explicit ValueCipher(const crypto::Ripemd160Digest& d) noexcept {
    std::memcpy(key.data(), d.data() + psid::kKeyFirstHalf, 8);
    std::memcpy(key.data() + 8, d.data() + psid::kKeySecondHalf, 8);
    iv = {static_cast<std::uint8_t>(d[1] ^ d[19]), d[1],
          static_cast<std::uint8_t>(d[1] ^ d[10]), d[10],
          static_cast<std::uint8_t>(d[0] ^ d[10]), d[0],
          static_cast<std::uint8_t>(d[0] ^ d[19]), d[19]};
  }

  // Decrypts length bytes in place; returns the plaintext length, or 0 for
  // a length that is not a positive multiple of 8.
  std::size_t Decrypt(std::uint8_t* data, std::size_t length) const noexcept {
    return crypto::DecryptAndStripPadding(key.data(), iv.data(), data, length);
  }

  support::SecretArray<crypto::kTripleDesKeyBytes> key;
  support::SecretArray<crypto::kDesBlockBytes> iv;
};

// A digest that keys values.
using KeyingDigest = support::SecretArray<std::tuple_size_v<crypto::Ripemd160Digest>>;

bool IsPositiveBlockMultiple(std::size_t length) noexcept {
  return length != 0 && length % crypto::kDesBlockBytes == 0;
}

char16_t FirstUnit(const support::WideString& text) noexcept {
  return text.IsEmpty() ? u'\0' : text[0];
}

// The key id from the key's owner and type; Error(E_FAIL, 12) for any other
// combination.
KeyId KeyIdFromOwnerAndType(const support::WideString& owner, const support::WideString& type) {
  const char16_t o = FirstUnit(owner);
  const char16_t t = FirstUnit(type);
  if (o == psid::kOwnerBank && t == psid::kTypeSignature) return kBankSignatureKey;
  if (o == psid::kOwnerBank && t == psid::kTypeCipher) return kBankCipherKey;
  if (o == psid::kOwnerUser && t == psid::kTypeSignature) return kUserSignatureKey;
  if (o == psid::kOwnerUser && t == psid::kTypeCipher) return kUserCipherKey;
  support::ThrowDamagedFile();
}

bool SameText(const support::WideString& a, const support::WideString& b) noexcept {
  return a.CompareNoCase(b) == 0;
}

}  // namespace

PsidKeyFile::~PsidKeyFile() { support::Wipe(userName_); }

void PsidKeyFile::LoadLayout(const support::WideString& userName,
                             const support::WideString& passphrase) {
  if (FilePath().Length() > psid::kMaxPathChars ||
      passphrase.Length() > psid::kMaxPassphraseChars) {
    support::ThrowHresult(E_INVALIDARG);
  }
  content_ = ReadWholeFile(File());
  CheckFileDigest();

  ByteRange salt;
  if (!FindEntry(psid::kSaltEntry, salt) || salt.length != psid::kSaltBytes)
    support::ThrowDamagedFile();
  if (userName.IsEmpty()) support::ThrowMessage(E_FAIL, support::MessageId::MissingUserName);
  support::NarrowLowBytes(userName, userName_.data(), psid::kMaxUserNameChars);
  userName_[psid::kMaxUserNameChars] = '\0';
  OpenKeyChain(salt, passphrase);

  const KeyingDigest entryDigest(crypto::Ripemd160(chainValue_.data(), chainValue_.size()));
  for (int n = 1; n <= psid::kMaxKeyEntries; ++n) {
    ByteRange entry;
    if (!FindEntry(std::string(psid::kKeyEntryPrefix) + std::to_string(n), entry)) break;
    const support::SecretBuffer plain = DecryptValue(entry, entryDigest, psid::kUnreadPlainBytes);
    ReadKey(plain.data() + psid::kUnreadPlainBytes, plain.size() - psid::kUnreadPlainBytes);
  }

  ShareBankKeys();
  SelectContact(ContactCount());
}

void PsidKeyFile::CheckFileDigest() const {
  if (content_.size() <= psid::kFileDigestBytes) support::ThrowDamagedFile();
  const crypto::Ripemd160Digest digest = crypto::Ripemd160(
      content_.data() + psid::kFileDigestBytes, content_.size() - psid::kFileDigestBytes);
  if (!std::equal(digest.begin(), digest.end(), content_.data())) support::ThrowDamagedFile();
}

// One field at position: "@", ten length characters, "@", data. Leaves
// position after the data; Error(E_FAIL, 12) for a bad header or data that
// would run past the end of the file.
PsidKeyFile::ByteRange PsidKeyFile::ParseField(std::size_t& position) const {
  const CheckedBytes bytes(content_.data(), content_.size());
  const std::uint8_t* header = bytes.Range(position, 0, psid::kFieldHeaderBytes);
  if (header[0] != psid::kFieldMark || header[psid::kFieldHeaderBytes - 1] != psid::kFieldMark) {
    support::ThrowDamagedFile();
  }
  std::uint64_t length = 0;
  bool inDigits = false;
  for (std::size_t i = 1; i <= psid::kFieldLengthChars; ++i) {
    const std::uint8_t c = header[i];
    if (c == ' ' && !inDigits) continue;
    if (c < '0' || c > '9') support::ThrowDamagedFile();
    inDigits = true;
    length = length * 10 + (c - '0');
  }
  const std::size_t data = position + psid::kFieldHeaderBytes;
  if (length > content_.size() - data) support::ThrowDamagedFile();
  position = data + static_cast<std::size_t>(length);
  return ByteRange{data, static_cast<std::size_t>(length)};
}

// Walks the entries from the start; true with the value of the first entry
// whose name begins with name. Every entry up to the match must be well
// formed (Error(E_FAIL, 12)); entries after it are not examined.
bool PsidKeyFile::FindEntry(std::string_view name, ByteRange& value) const {
  std::size_t position = psid::kEntriesOffset;
  while (position < content_.size()) {
    const ByteRange entryName = ParseField(position);
    if (position >= content_.size() || content_[position] != psid::kEntrySeparator) {
      support::ThrowDamagedFile();
    }
    ++position;
    const ByteRange entryValue = ParseField(position);
    if (entryName.length >= name.size() &&
        std::memcmp(content_.data() + entryName.offset, name.data(), name.size()) == 0) {
      value = entryValue;
      return true;
    }
  }
  return false;
}

support::SecretBuffer PsidKeyFile::DecryptValue(ByteRange value, const crypto::Ripemd160Digest& d,
                                                std::size_t minimumLength) const {
  if (!IsPositiveBlockMultiple(value.length)) support::ThrowDamagedFile();
  support::SecretBuffer decrypted(content_.data() + value.offset, value.length);
  const ValueCipher cipher(d);
  const std::size_t plainLength = cipher.Decrypt(decrypted.data(), decrypted.size());
  if (plainLength < minimumLength) support::ThrowDamagedFile();
  return support::SecretBuffer(decrypted.data(), plainLength);
}

// H from passphrase, S1 and user name; R from the chain entry; then the
// check entry proves that passphrase and user name fit the file.
void PsidKeyFile::OpenKeyChain(ByteRange salt, const support::WideString& passphrase) {
  const std::uint8_t* s1 = content_.data() + salt.offset;
  const std::size_t userNameLength = std::strlen(userName_.data());
  {
    const support::SecretBuffer narrowPassphrase = support::NarrowLowBytesSecret(passphrase);
    crypto::Ripemd160Context chain;
    chain.Init();
    if (!narrowPassphrase.empty()) chain.Update(narrowPassphrase.data(), narrowPassphrase.size());
    chain.Update(s1, psid::kSaltBytes);
    chain.Update(userName_.data(), userNameLength);
    chainDigest_ = chain.Final();
  }

  ByteRange chainEntry;
  if (!FindEntry(psid::kChainEntry, chainEntry)) support::ThrowDamagedFile();
  KeyingDigest d(crypto::Ripemd160(chainDigest_.data(), chainDigest_.size()));
  const support::SecretBuffer chainPlain =
      DecryptValue(chainEntry, d, psid::kChainValueOffset + psid::kChainValueBytes);
  std::memcpy(chainValue_.data(), chainPlain.data() + psid::kChainValueOffset,
              psid::kChainValueBytes);

  ByteRange checkEntry;
  if (!FindEntry(psid::kCheckEntry, checkEntry)) support::ThrowDamagedFile();
  d = crypto::Ripemd160(chainValue_.data(), chainValue_.size());
  const support::SecretBuffer checkPlain =
      DecryptValue(checkEntry, d, psid::kChainValueOffset + psid::kChainValueBytes);

  crypto::Ripemd160Context expected;
  expected.Init();
  expected.Update(s1, psid::kSaltBytes);
  expected.Update(userName_.data(), userNameLength);
  const crypto::Ripemd160Digest check = expected.Final();
  if (!std::equal(check.begin(), check.end(), checkPlain.data() + psid::kChainValueOffset)) {
    support::ThrowWrongPassphrase();
  }
}

// One key from the segment bytes of a key entry, stored into its contact.
void PsidKeyFile::ReadKey(const std::uint8_t* segmentBytes, std::size_t length) {
  if (ScanHbciSegment(segmentBytes, length) != length) support::ThrowDamagedFile();
  const HbciSegment segment(segmentBytes, length);
  auto text = [&](psid::ElementPosition at) { return segment.Text(at.d, at.g); };
  const support::WideString countryCode = text(psid::kCountryCode);
  const support::WideString bankCode = text(psid::kBankCode);
  const support::WideString userId = text(psid::kUserId);
  const support::WideString type = text(psid::kKeyType);
  const std::int32_t keyNumber = segment.Integer(psid::kKeyNumber.d, psid::kKeyNumber.g);
  const std::int32_t keyVersion = segment.Integer(psid::kKeyVersion.d, psid::kKeyVersion.g);
  const support::WideString owner = text(psid::kKeyOwner);
  const support::WideString modulusSalt = text(psid::kModulusSalt);
  const support::WideString modulusCipher = text(psid::kModulusCipher);
  const support::WideString exponentSalt = text(psid::kExponentSalt);
  const support::WideString exponentCipher = text(psid::kExponentCipher);

  const KeyId keyId = KeyIdFromOwnerAndType(owner, type);
  crypto::RsaKeyRecord record;
  record.status = KeyStatus::Active;
  record.keyNumber = keyNumber;
  record.keyVersion = keyVersion;
  DecryptKeyValue(modulusSalt, modulusCipher, record.modulus);
  DecryptKeyValue(exponentSalt, exponentCipher, record.exponent);
  StoreKey(record, keyId, userId, bankCode, countryCode);
}

// A modulus or exponent: the hex ciphertext decrypted under
// RIPEMD-160(R, salt bytes), right-aligned in the zeroed 96-byte field. An
// empty ciphertext leaves the field zero.
void PsidKeyFile::DecryptKeyValue(const support::WideString& saltHex,
                                  const support::WideString& cipherHex,
                                  crypto::RsaBlock& field) const {
  const std::size_t saltChars = saltHex.Length();
  const std::size_t cipherChars = cipherHex.Length();
  if (saltChars > psid::kMaxKeyHexChars || cipherChars > psid::kMaxKeyHexChars)
    support::ThrowDamagedFile();
  support::Wipe(field);
  if (cipherChars == 0) return;

  support::SecretBuffer salt(saltChars / 2);
  crypto::Ripemd160Context context;
  context.Init();
  context.Update(chainValue_.data(), chainValue_.size());
  if (!salt.empty()) {
    crypto::HexToBytes(saltHex.View(), salt.data(), salt.size());
    context.Update(salt.data(), salt.size());
  }
  const ValueCipher cipher(KeyingDigest(context.Final()));

  support::SecretBuffer value(cipherChars / 2);
  if (!IsPositiveBlockMultiple(value.size())) support::ThrowDamagedFile();
  crypto::HexToBytes(cipherHex.View(), value.data(), value.size());
  const std::size_t plainLength = cipher.Decrypt(value.data(), value.size());
  if (plainLength > field.size()) support::ThrowDamagedFile();
  std::memcpy(field.data() + field.size() - plainLength, value.data(), plainLength);
}

// Chooses the key's contact: the first one without bank code and country
// code, or matching in (bank) user ID, bank code and country code, or
// without (bank) user ID and matching in bank code and country code; a new
// contact when none is. Then fills in the key's texts and the key.
void PsidKeyFile::StoreKey(const crypto::RsaKeyRecord& record, KeyId keyId,
                           const support::WideString& userId, const support::WideString& bankCode,
                           const support::WideString& countryCode) {
  const bool bankKey = keyId == kBankSignatureKey || keyId == kBankCipherKey;
  const ContactField userField = bankKey ? ContactField::BankUserID : ContactField::UserID;
  bool chosen = false;
  for (std::int32_t n = 1; n <= ContactCount() && !chosen; ++n) {
    SelectContact(n);
    const ContactRecord& contact = Current();
    const bool noBank = contact.Field(ContactField::BankCode).IsEmpty() &&
                        contact.Field(ContactField::CountryCode).IsEmpty();
    const bool sameBank = SameText(contact.Field(ContactField::BankCode), bankCode) &&
                          SameText(contact.Field(ContactField::CountryCode), countryCode);
    const support::WideString& contactUser = contact.Field(userField);
    chosen = noBank || (sameBank && SameText(contactUser, userId)) ||
             (sameBank && contactUser.IsEmpty());
  }
  if (!chosen) AppendContact();

  if (!countryCode.IsEmpty()) PutCountryCode(countryCode, false);
  if (!bankCode.IsEmpty()) PutBankCode(bankCode, false);
  if (!userId.IsEmpty()) PutField(userField, userId, false);
  PutKey(record, keyId, false);
}

// A contact without a bank cipher key takes the bank keys and the bank user
// ID of the first contact with its bank code and country code.
void PsidKeyFile::ShareBankKeys() {
  const std::int32_t count = ContactCount();
  for (std::int32_t i = 1; i <= count; ++i) {
    SelectContact(i);
    if (!CurrentKey(kBankCipherKey).IsEmpty()) continue;
    const support::WideString bankCode = GetBankCode();
    const support::WideString countryCode = GetCountryCode();
    for (std::int32_t j = 1; j <= i; ++j) {
      SelectContact(j);
      if (SameText(GetBankCode(), bankCode) && SameText(GetCountryCode(), countryCode)) break;
    }
    const crypto::RsaKeyRecord cipherKey = CurrentKey(kBankCipherKey);
    const crypto::RsaKeyRecord signatureKey = CurrentKey(kBankSignatureKey);
    const support::WideString bankUserId = GetBankUserID();
    SelectContact(i);
    if (!cipherKey.IsEmpty()) {
      PutKey(cipherKey, kBankCipherKey, false);
      PutBankUserID(bankUserId, false);
    }
    if (!signatureKey.IsEmpty()) {
      PutKey(signatureKey, kBankSignatureKey, false);
      PutBankUserID(bankUserId, false);
    }
  }
}

}  // namespace vmzim::keyfile
