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

// The two-key triple-DES key and the IV that a 20-byte digest D gives, the
// key set up once for every value under D, each value decrypted from the IV
// afresh.
class PsidKeyFile::ValueCipher {
 public:
  explicit ValueCipher(const crypto::Ripemd160Digest& d) noexcept
      : iv_(IvOf(d)), cipher_(Make(d, iv_)) {}

  // Decrypts length bytes in place; returns the plaintext length, or 0 for
  // a length that is not a positive multiple of 8.
  std::size_t Decrypt(std::uint8_t* data, std::size_t length) noexcept {
    cipher_.RestartChain(iv_.data());
    return crypto::DecryptAndStripPadding(cipher_, data, length);
  }

 private:
  using Iv = support::SecretArray<crypto::kDesBlockBytes>;

  static Iv IvOf(const crypto::Ripemd160Digest& d) noexcept {
    Iv iv;
    iv[0] = static_cast<std::uint8_t>(d[1] ^ d[19]);
    iv[1] = d[1];
    iv[2] = static_cast<std::uint8_t>(d[1] ^ d[10]);
    iv[3] = d[10];
    iv[4] = static_cast<std::uint8_t>(d[0] ^ d[10]);
    iv[5] = d[0];
    iv[6] = static_cast<std::uint8_t>(d[0] ^ d[19]);
    iv[7] = d[19];
    return iv;
  }
  static crypto::TripleDesCbc Make(const crypto::Ripemd160Digest& d, const Iv& iv) noexcept {
    support::SecretArray<crypto::kTripleDesKeyBytes> key;
    std::memcpy(key.data(), d.data() + psid::kKeyFirstHalf, 8);
    std::memcpy(key.data() + 8, d.data() + psid::kKeySecondHalf, 8);
    return crypto::TripleDesCbc::InitDecryptWithIv(key.data(), iv.data());
  }

  Iv iv_;
  crypto::TripleDesCbc cipher_;
};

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

  ValueCipher entryCipher(KeyingDigest(crypto::Ripemd160(chainValue_.data(), chainValue_.size())));
  support::SecretBuffer plain;
  crypto::Ripemd160Context fieldDigest;
  for (int n = 1; n <= psid::kMaxKeyEntries; ++n) {
    ByteRange entry;
    if (!FindKeyEntry(n, entry)) break;
    const std::size_t plainLength = DecryptValue(entry, entryCipher, psid::kUnreadPlainBytes, plain);
    ReadKey(plain.data() + psid::kUnreadPlainBytes, plainLength - psid::kUnreadPlainBytes,
            fieldDigest);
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

// Parses the entry at the walk position and records it; Error(E_FAIL, 12)
// for a bad field or a missing "+" after the name.
bool PsidKeyFile::WalkOneEntry() {
  if (walkPosition_ >= content_.size()) return false;
  std::size_t position = walkPosition_;
  const ByteRange name = ParseField(position);
  if (position >= content_.size() || content_[position] != psid::kEntrySeparator) {
    support::ThrowDamagedFile();
  }
  ++position;
  const ByteRange value = ParseField(position);
  entries_.push_back(Entry{name, value});
  walkPosition_ = position;

  // The key numbers whose entry name this name begins with: the prefix,
  // then the decimal digits of n (no leading zero).
  const std::string_view text(reinterpret_cast<const char*>(content_.data() + name.offset),
                              name.length);
  if (!text.starts_with(psid::kKeyEntryPrefix)) return true;
  const std::string_view digits = text.substr(psid::kKeyEntryPrefix.size());
  std::size_t n = 0;
  for (std::size_t i = 0; i < digits.size() && (i > 0 || digits[0] != '0'); ++i) {
    if (digits[i] < '0' || digits[i] > '9') break;
    n = n * 10 + static_cast<std::size_t>(digits[i] - '0');
    if (n > psid::kMaxKeyEntries) break;
    if (firstKeyEntry_[n] == 0) firstKeyEntry_[n] = entries_.size();
  }
  return true;
}

// True with the value of the first entry whose name begins with name. Every
// entry up to the match must be well formed (Error(E_FAIL, 12)); entries
// after it are not examined.
bool PsidKeyFile::FindEntry(std::string_view name, ByteRange& value) {
  auto matches = [&](const Entry& entry) {
    return entry.name.length >= name.size() &&
           std::memcmp(content_.data() + entry.name.offset, name.data(), name.size()) == 0;
  };
  for (const Entry& entry : entries_) {
    if (matches(entry)) {
      value = entry.value;
      return true;
    }
  }
  while (WalkOneEntry()) {
    if (matches(entries_.back())) {
      value = entries_.back().value;
      return true;
    }
  }
  return false;
}

// FindEntry for the name of key entry n ("PSID~RSAKEY|X~" and n), by the
// walk's record of key names.
bool PsidKeyFile::FindKeyEntry(int n, ByteRange& value) {
  const auto number = static_cast<std::size_t>(n);
  while (firstKeyEntry_[number] == 0) {
    if (!WalkOneEntry()) return false;
  }
  value = entries_[firstKeyEntry_[number] - 1].value;
  return true;
}

std::size_t PsidKeyFile::DecryptValue(ByteRange value, ValueCipher& cipher,
                                      std::size_t minimumLength,
                                      support::SecretBuffer& plain) const {
  if (!IsPositiveBlockMultiple(value.length)) support::ThrowDamagedFile();
  if (plain.size() < value.length) plain = support::SecretBuffer(value.length);
  std::memcpy(plain.data(), content_.data() + value.offset, value.length);
  const std::size_t plainLength = cipher.Decrypt(plain.data(), value.length);
  if (plainLength < minimumLength) support::ThrowDamagedFile();
  return plainLength;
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

  constexpr std::size_t kChainPlainBytes = psid::kChainValueOffset + psid::kChainValueBytes;
  support::SecretBuffer plain;
  ByteRange chainEntry;
  if (!FindEntry(psid::kChainEntry, chainEntry)) support::ThrowDamagedFile();
  {
    ValueCipher chainCipher(KeyingDigest(crypto::Ripemd160(chainDigest_.data(), chainDigest_.size())));
    DecryptValue(chainEntry, chainCipher, kChainPlainBytes, plain);
  }
  std::memcpy(chainValue_.data(), plain.data() + psid::kChainValueOffset, psid::kChainValueBytes);

  ByteRange checkEntry;
  if (!FindEntry(psid::kCheckEntry, checkEntry)) support::ThrowDamagedFile();
  {
    ValueCipher checkCipher(KeyingDigest(crypto::Ripemd160(chainValue_.data(), chainValue_.size())));
    DecryptValue(checkEntry, checkCipher, kChainPlainBytes, plain);
  }

  crypto::Ripemd160Context expected;
  expected.Init();
  expected.Update(s1, psid::kSaltBytes);
  expected.Update(userName_.data(), userNameLength);
  const crypto::Ripemd160Digest check = expected.Final();
  if (!std::equal(check.begin(), check.end(), plain.data() + psid::kChainValueOffset)) {
    support::ThrowWrongPassphrase();
  }
}

// One key from the segment bytes of a key entry, stored into its contact.
void PsidKeyFile::ReadKey(const std::uint8_t* segmentBytes, std::size_t length,
                          crypto::Ripemd160Context& fieldDigest) {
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
  DecryptKeyValue(modulusSalt, modulusCipher, fieldDigest, record.modulus);
  DecryptKeyValue(exponentSalt, exponentCipher, fieldDigest, record.exponent);
  StoreKey(record, keyId, userId, bankCode, countryCode);
}

// A modulus or exponent: the hex ciphertext decrypted under
// RIPEMD-160(R, salt bytes), right-aligned in the zeroed 96-byte field. An
// empty ciphertext leaves the field zero.
void PsidKeyFile::DecryptKeyValue(const support::WideString& saltHex,
                                  const support::WideString& cipherHex,
                                  crypto::Ripemd160Context& digest, crypto::RsaBlock& field) const {
  const std::size_t saltChars = saltHex.Length();
  const std::size_t cipherChars = cipherHex.Length();
  if (saltChars > psid::kMaxKeyHexChars || cipherChars > psid::kMaxKeyHexChars)
    support::ThrowDamagedFile();
  support::Wipe(field);
  if (cipherChars == 0) return;

  // Both texts are at most 257 characters, so their bytes fit in place.
  support::SecretArray<psid::kMaxKeyHexChars / 2> bytes;
  const std::size_t saltBytes = saltChars / 2;
  digest.Init();
  digest.Update(chainValue_.data(), chainValue_.size());
  if (saltBytes != 0) {
    crypto::HexToBytes(saltHex.View(), bytes.data(), saltBytes);
    digest.Update(bytes.data(), saltBytes);
  }
  ValueCipher cipher(KeyingDigest(digest.Final()));

  const std::size_t valueBytes = cipherChars / 2;
  if (!IsPositiveBlockMultiple(valueBytes)) support::ThrowDamagedFile();
  crypto::HexToBytes(cipherHex.View(), bytes.data(), valueBytes);
  const std::size_t plainLength = cipher.Decrypt(bytes.data(), valueBytes);
  if (plainLength > field.size()) support::ThrowDamagedFile();
  std::memcpy(field.data() + field.size() - plainLength, bytes.data(), plainLength);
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
