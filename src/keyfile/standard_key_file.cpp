/*
 * Reads an RDH-2 or RDH-10 key file into contacts held in memory and writes those contacts back as
 * one complete file. LoadLayout parses, checks and decrypts, then leaves the header, the derived
 * keys, the path and the values that contacts cannot hold in members. Content turns contacts and
 * members into bytes again, and Rewrite puts these in place of the old file; the field, key and
 * passphrase writers end there. CreateStandardCopy fills a new object from another key file and
 * also uses Content, but writes to a new path. Contacts are reached through a current-contact
 * cursor, which Content and the copy restore after walking them.
 */
#include "keyfile/standard_key_file.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "crypto/rsa.h"
#include "keyfile/decimal_text.h"
#include "keyfile/checked_bytes.h"
#include "keyfile/file_io.h"
#include "keyfile/file_io.h"
#include "keyfile/native_file_key.h"
#include "keyfile/standard_protection.h"
#include "support/errors.h"

namespace vmzim::keyfile {

namespace {

using namespace standard_layout;
using standard_protection::FileKeys;
using standard_records::Bytes;

// A standard key file is a few kilobytes; anything above this is no such
// file.
constexpr std::size_t kMaxFileBytes = 1 << 20;
// 65537 is 0x010001, here big-endian. It is compared with the exponents read and written for every
// key, so both directions rely on this one array.
constexpr std::uint8_t kPublicExponent[] = {0x01, 0x00, 0x01};

constexpr const char* kUnsupportedKeys =
    "The key file holds keys that are not RSA-768 keys with the exponent 65537 (an RDH-2 or "
    "RDH-10 medium of larger keys); this component handles RSA-768 keys only.";

[[noreturn]] void ThrowUnsupportedKeys() { support::ThrowDiagnostic(E_NOTIMPL, kUnsupportedKeys); }

// A big-endian number as a 96-byte block; false when it does not fit.
bool ToBlock(const Bytes& number, support::SecretArray<crypto::kRsaBytes>& block) {
  // Clearing first gives the zero bytes on the left of a short number: 95 significant bytes land
  // at index 1 to 95 and index 0 stays 0.
  block.Clear();
  // Leading zero bytes do not count towards the length, so a number stored with 97 bytes of which
  // the first is 0 still fits. An empty or all-zero number gives length 0 and a zero block.
  auto first = std::find_if(number.begin(), number.end(), [](std::uint8_t b) { return b != 0; });
  const auto length = static_cast<std::size_t>(number.end() - first);
  if (length > crypto::kRsaBytes) return false;
  std::copy(first, number.end(), block.end() - static_cast<std::ptrdiff_t>(length));
  return true;
}

Bytes FromBlock(const support::SecretArray<crypto::kRsaBytes>& block) {
  return Bytes(block.begin(), block.end());
}

bool IsPublicExponent(const Bytes& exponent) {
  support::SecretArray<crypto::kRsaBytes> block;
  if (!ToBlock(exponent, block)) return false;
  // The last three bytes must be 01 00 01 and everything before them zero, so leading zeros in the
  // stored exponent make no difference.
  return std::equal(std::begin(kPublicExponent), std::end(kPublicExponent),
                    block.end() - static_cast<std::ptrdiff_t>(sizeof kPublicExponent)) &&
         std::all_of(block.begin(), block.end() - sizeof kPublicExponent,
                     [](std::uint8_t b) { return b == 0; });
}

// Every key must be an RSA-768 key with e = 65537, the only exponent of the
// component's public operation, before anything is decrypted: a medium of
// larger keys is refused as such.
void RequireRsa768(const standard_records::Image& image) {
  support::SecretArray<crypto::kRsaBytes> block;
  for (const auto& account : image.accounts) {
    for (const auto& key : account.userKeys) {
      // 760 bits are 95 bytes, so a modulus passes only when the first byte of its 96-byte block
      // is in use: 761 to 768 bits. The order matters, as the bit length is taken from the block
      // that ToBlock has just filled.
      if (!ToBlock(key.modulus, block) ||
          crypto::ModulusBitLength(block.data(), crypto::kRsaBytes) <= 760 ||
          !IsPublicExponent(key.exponent)) {
        ThrowUnsupportedKeys();
      }
    }
  }
  for (const auto& key : image.bankKeys) {
    if (!ToBlock(key.modulus, block) ||
        crypto::ModulusBitLength(block.data(), crypto::kRsaBytes) <= 760 ||
        !IsPublicExponent(key.exponent)) {
      ThrowUnsupportedKeys();
    }
  }
}

// Any type other than the signature type counts as a cipher key, here and in BankKeyId.
KeyId UserKeyId(std::uint8_t type) noexcept {
  return type == kSignatureKeyType ? kUserSignatureKey : kUserCipherKey;
}
KeyId BankKeyId(std::uint8_t type) noexcept {
  return type == kSignatureKeyType ? kBankSignatureKey : kBankCipherKey;
}

std::string Latin1Text(const support::WideString& text) { return support::NarrowLowBytes(text); }

bool SameBank(const standard_records::BankKey& key, const std::string& country,
              const std::string& bankCode) {
  return key.country == country && key.bankCode == bankCode;
}

// The communication type of a CommunicationsService text: its leading
// number when that is 1 to 255, else TCP/IP.
std::uint8_t CommunicationType(const support::WideString& service) {
  // Works on a copy, as the parameter is const. "2" gives 2, while "0" and "256" are outside the
  // one-byte range the record has for it and give kTcpIp.
  support::WideString digits(service);
  const std::int32_t number = digits.ParseLeadingNumber(false);
  return number >= 1 && number <= 255 ? static_cast<std::uint8_t>(number) : kTcpIp;
}

// Now as yyyyMMddHHmmss, in UTC.
std::string DateText() {
  using namespace std::chrono;
  // Cut to whole seconds before the split, so that the time of day below has no fraction; what is
  // left after taking off the day is the time since midnight.
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date(day);
  const hh_mm_ss time(now - day);
  // Each value goes in as its digits, least significant last.
  std::string text;
  // Fills a field of zeros from its right end: 7 with width 2 sets index 1 to '7', then index 0 to
  // '0', giving "07". Digits beyond the width would be dropped.
  const auto digits = [&](unsigned value, int width) {
    std::string part(static_cast<std::size_t>(width), '0');
    for (int i = width - 1; i >= 0; --i, value /= 10)
      part[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    text += part;
  };
  digits(static_cast<unsigned>(static_cast<int>(date.year())), 4);
  digits(static_cast<unsigned>(date.month()), 2);
  digits(static_cast<unsigned>(date.day()), 2);
  digits(static_cast<unsigned>(time.hours().count()), 2);
  digits(static_cast<unsigned>(time.minutes().count()), 2);
  digits(static_cast<unsigned>(time.seconds().count()), 2);
  return text;
}

// Makes the contact that is current now current again when it goes, also
// when a contact's keys cannot be written.
class CurrentContactKept {
 public:
  // CurrentContactIndex counts from 0 and SelectContact from 1, hence the 1 added. The KeyFile is
  // held by reference and must outlive this object.
  explicit CurrentContactKept(KeyFile& keys) noexcept
      : keys_(keys), current_(keys.CurrentContactIndex() + 1) {}
  ~CurrentContactKept() { keys_.SelectContact(current_); }
  CurrentContactKept(const CurrentContactKept&) = delete;
  CurrentContactKept& operator=(const CurrentContactKept&) = delete;

 private:
  KeyFile& keys_;
  std::int32_t current_;
};

}  // namespace

// Only the file is taken over here. The path, header and keys are set by LoadLayout or
// CreateStandardCopy, and Rewrite needs all three.
StandardKeyFile::StandardKeyFile(platform::OpenFile file, platform::Environment env)
    : KeyFile(std::move(file), env) {}

StandardKeyFile::~StandardKeyFile() = default;  // the key records wipe themselves

void StandardKeyFile::LoadLayout(const support::WideString& /*userName*/,
                                 const support::WideString& passphrase) {
  // Kept because Rewrite closes the handle and must find the file again by its path.
  path_ = support::NarrowLowBytes(FilePath());
  // Checked before the read, so that an oversized file is not pulled into memory first.
  if (FileSize(File()) > kMaxFileBytes) support::ThrowDamagedFile();
  const support::SecretBuffer content = ReadWholeFile(File());
  Bytes macData;
  // macData receives the bytes that the MAC is computed over; the MAC read from the file is in
  // image.mac.
  const standard_records::Image image =
      standard_records::ParseImage(content.data(), content.size(), macData);
  RequireRsa768(image);
  const FileKeys keys = standard_protection::DeriveFileKeys(image.header, passphrase);
  // The digest follows from the profile, so a MAC of another length cannot come from a wrong
  // passphrase and is reported as damage.
  if (image.mac.size() != keys.MacBytes()) support::ThrowDamagedFile();
  // A mismatch is not thrown yet: whether it means damage or a wrong passphrase is known only
  // after the private parts have been tried.
  const bool macMatches = standard_protection::MacMatches(keys, macData, image.mac);

  // The accounts, each a contact; the MAC decides the passphrase, and where
  // it fails, a private part that opens shows a damaged file instead.
  bool partOpened = false;
  bool partFailed = false;
  ResetContacts();
  extras_.clear();
  // Marks the bank keys that some contact has taken; the unmarked ones are kept in otherBankKeys_
  // at the end.
  std::vector<bool> bankKeyUsed(image.bankKeys.size(), false);
  for (std::size_t i = 0; i < image.accounts.size(); ++i) {
    const standard_records::Account& account = image.accounts[i];
    const standard_records::BankData& bank = account.bank;
    // The first account goes into the contact that is already there; only later accounts need a
    // new one.
    if (i > 0) AppendContact();
    PutField(ContactField::CountryCode, support::WidenLatin1(bank.country), false);
    PutField(ContactField::BankCode, support::WidenLatin1(bank.bankCode), false);
    PutField(ContactField::UserID, support::WidenLatin1(bank.userId), false);
    PutField(ContactField::CustomerID, support::WidenLatin1(bank.customerId), false);
    PutField(ContactField::CommunicationsService, DecimalText(bank.communicationType), false);
    PutField(ContactField::CommunicationsAddress, support::WidenLatin1(bank.host), false);
    // One entry per account, in the same order as the contacts: Content looks up contact n at
    // index n - 1.
    extras_.push_back({bank.bankName, bank.systemId, bank.signatureId, bank.keyStatus});

    for (const standard_records::UserKey& key : account.userKeys) {
      crypto::RsaKeyRecord record;
      // The file has one flag for all user keys of an account, so both keys get the same status.
      record.status = (bank.keyStatus & bank_data::kUserKeysUnsent) != 0 ? KeyStatus::Inactive
                                                                         : KeyStatus::Active;
      record.keyNumber = key.number;
      record.keyVersion = key.version;
      (void)ToBlock(key.modulus, record.modulus);  // fits: RequireRsa768
      // The modulus must already be in the record, since OpenPrivatePart compares it with the one
      // inside the encrypted part. On success it fills in the private exponent.
      if (standard_protection::OpenPrivatePart(keys, key.privatePart, record)) {
        partOpened = true;
      } else {
        partFailed = true;
      }
      // Two user keys of the same type in one account are damage, whereas a repeated bank key is
      // passed over below.
      if (!Current().Key(UserKeyId(key.type))->IsEmpty()) support::ThrowDamagedFile();
      PutKey(record, UserKeyId(key.type), false);
    }
    for (std::size_t k = 0; k < image.bankKeys.size(); ++k) {
      const standard_records::BankKey& key = image.bankKeys[k];
      // Bank keys stand apart from the accounts in the file, so each contact searches the whole
      // list. Two contacts at the same bank both receive the same key.
      if (!SameBank(key, bank.country, bank.bankCode)) continue;
      // A further key of the same type for this bank stays unmarked unless another contact takes
      // it.
      if (!Current().Key(BankKeyId(key.type))->IsEmpty()) continue;  // the first one counts
      bankKeyUsed[k] = true;
      crypto::RsaKeyRecord record;
      record.status = (bank.keyStatus & bank_data::kBankKeysChecked) != 0 ? KeyStatus::Active
                                                                          : KeyStatus::Inactive;
      record.keyNumber = key.number;
      record.keyVersion = key.version;
      (void)ToBlock(key.modulus, record.modulus);
      (void)ToBlock(key.exponent, record.exponent);
      // The contact has one field for the bank's name, while each bank key carries its own. The
      // first key taken sets it and the second leaves it alone.
      if (GetField(ContactField::BankUserID).IsEmpty()) {
        PutField(ContactField::BankUserID, support::WidenLatin1(key.name), false);
      }
      PutKey(record, BankKeyId(key.type), false);
    }
  }
  // With a failed MAC, one opened private part proves that the passphrase was right, so the
  // content must have changed. If none opened, or there was none to open, the passphrase is taken
  // to be wrong.
  if (!macMatches) {
    if (partOpened) support::ThrowDamagedFile();
    support::ThrowWrongPassphrase();
  }
  // The MAC matched, so the passphrase is right and a part that does not open is damage.
  if (partFailed) support::ThrowDamagedFile();
  otherBankKeys_.clear();
  for (std::size_t k = 0; k < image.bankKeys.size(); ++k) {
    if (!bankKeyUsed[k]) otherBankKeys_.push_back(image.bankKeys[k]);
  }
  // Header and keys are taken over only after every check has passed. They belong together,
  // because the keys were derived with this header's salt and iterations.
  header_ = image.header;
  keys_ = keys;
  // The loop above left the last account current.
  if (ContactCount() > 0) SelectContact(1);
}

// Header and keys are parameters rather than the members so that ChangePassphrase can build the
// file under new ones before it adopts them.
std::string StandardKeyFile::Content(const standard_records::Header& header, const FileKeys& keys) {
  standard_records::Image image;
  image.header = header;

  // The loop moves the cursor; this puts it back on return and also when sealing a key throws.
  const CurrentContactKept kept(*this);
  for (std::int32_t n = 1; n <= ContactCount(); ++n) {
    SelectContact(n);
    const ContactRecord& contact = Current();
    const auto index = static_cast<std::size_t>(n - 1);
    // A contact without an entry, such as those of a fresh copy, gets the defaults: an empty bank
    // name, system ID "0", signature ID 0 and no flags.
    const AccountExtras extras = index < extras_.size() ? extras_[index] : AccountExtras{};
    standard_records::Account account;
    standard_records::BankData& bank = account.bank;
    bank.country = Latin1Text(contact.Field(ContactField::CountryCode));
    bank.bankCode = Latin1Text(contact.Field(ContactField::BankCode));
    bank.userId = Latin1Text(contact.Field(ContactField::UserID));
    bank.customerId = Latin1Text(contact.Field(ContactField::CustomerID));
    bank.host = Latin1Text(contact.Field(ContactField::CommunicationsAddress));
    bank.communicationType = CommunicationType(contact.Field(ContactField::CommunicationsService));
    bank.bankName = extras.bankName;
    bank.systemId = extras.systemId;
    bank.signatureId = extras.signatureId;

    bool userKeysSent = false;
    bool userKeyInactive = false;
    for (const KeyId keyId : {kUserSignatureKey, kUserCipherKey}) {
      const crypto::RsaKeyRecord& record = *contact.Key(keyId);
      // An empty slot is not written and does not affect the status flags.
      if (record.IsEmpty()) continue;
      (record.status == KeyStatus::Active ? userKeysSent : userKeyInactive) = true;
      standard_records::UserKey key;
      key.type = keyId == kUserSignatureKey ? kSignatureKeyType : kCipherKeyType;
      key.number = static_cast<std::uint16_t>(record.keyNumber);
      key.version = static_cast<std::uint16_t>(record.keyVersion);
      key.exponent.assign(std::begin(kPublicExponent), std::end(kPublicExponent));
      key.modulus = FromBlock(record.modulus);
      // Sealed anew under the keys passed in, which is how a new passphrase reaches every private
      // part.
      key.privatePart = standard_protection::SealPrivatePart(keys, record);
      account.userKeys.push_back(std::move(key));
    }
    bool bankKeyActive = false;
    bool bankKeyInactive = false;
    // The statuses are noted before the check for keys already written, so a second contact at the
    // same bank still gets its own flag right although its keys are not repeated.
    for (const KeyId keyId : {kBankSignatureKey, kBankCipherKey}) {
      const crypto::RsaKeyRecord& record = *contact.Key(keyId);
      if (record.IsEmpty()) continue;
      (record.status == KeyStatus::Active ? bankKeyActive : bankKeyInactive) = true;
      const std::uint8_t type = keyId == kBankSignatureKey ? kSignatureKeyType : kCipherKeyType;
      // One bank's keys are written once, from the first contact that has them.
      const bool written = std::any_of(
          image.bankKeys.begin(), image.bankKeys.end(), [&](const standard_records::BankKey& k) {
            return k.type == type && SameBank(k, bank.country, bank.bankCode);
          });
      if (written) continue;
      standard_records::BankKey key;
      key.country = bank.country;
      key.bankCode = bank.bankCode;
      key.name = Latin1Text(contact.Field(ContactField::BankUserID));
      key.type = type;
      key.number = static_cast<std::uint16_t>(record.keyNumber);
      key.version = static_cast<std::uint16_t>(record.keyVersion);
      key.modulus = FromBlock(record.modulus);
      // The component's public operation uses 65537, whatever the record
      // holds (an imported bank key holds only its modulus).
      key.exponent.assign(std::begin(kPublicExponent), std::end(kPublicExponent));
      image.bankKeys.push_back(std::move(key));
    }
    // Recomputes the two known flags and keeps the others. For example, 0x0D is cut to 0x08; with
    // active user keys and active bank keys, 0x04 is added and 0x0C is written.
    std::uint8_t status =
        extras.keyStatus & ~(bank_data::kUserKeysUnsent | bank_data::kBankKeysChecked);
    // One flag covers both keys, so a single inactive key, or no user key at all, marks them
    // unsent. Likewise, the bank's keys count as checked only if there is one and none is
    // inactive.
    if (!userKeysSent || userKeyInactive) status |= bank_data::kUserKeysUnsent;
    if (bankKeyActive && !bankKeyInactive) status |= bank_data::kBankKeysChecked;
    bank.keyStatus = status;
    image.accounts.push_back(std::move(account));
  }
  // Comes after the contacts, so that a key held by a contact takes precedence over a kept one for
  // the same bank and type.
  for (const standard_records::BankKey& other : otherBankKeys_) {
    const bool taken = std::any_of(
        image.bankKeys.begin(), image.bankKeys.end(), [&](const standard_records::BankKey& k) {
          return k.type == other.type && SameBank(k, other.country, other.bankCode);
        });
    if (!taken) image.bankKeys.push_back(other);
  }
  image.date = DateText();

  Bytes bytes = standard_records::SerializeWithoutMac(image);
  // The MAC covers the serialized bytes as they stand, date included, and is appended afterwards.
  // Nothing may alter those bytes in between.
  const Bytes mac = standard_records::SerializeMac(standard_protection::ComputeMac(keys, bytes));
  bytes.insert(bytes.end(), mac.begin(), mac.end());
  return std::string(bytes.begin(), bytes.end());
}

void StandardKeyFile::Rewrite(const standard_records::Header& header, const FileKeys& keys) {
  CheckPresence();
  // Built before the file is closed: if a key cannot be sealed, the exception leaves with the old
  // file untouched and still held.
  const std::string content = Content(header, keys);
  CloseFile();
  // A failure is reported only while the file still holds its old content.
  const platform::Win32Code code = Files().ReplaceContent(path_, content);
  // The file is held again either way; when it cannot be, the change (if
  // made) is on the medium and the object goes on without a handle.
  platform::OpenFile reopened;
  if (Files().OpenExclusive(path_, reopened) == platform::win32::kSuccess) {
    ReplaceOpenFile(std::move(reopened));
  }
  // Thrown only after the attempt to reopen, so that a failed replacement does not cost the object
  // its handle.
  ThrowIfWin32Error(code);
}

void StandardKeyFile::WriteContactField(ContactField /*field*/) { Rewrite(header_, keys_); }

namespace {

// The account record has room for one signature and one cipher key of the user, so the new user
// keys are not stored.
bool HasPlaceInFile(KeyId keyId) noexcept {
  return keyId != kNewUserCipherKey && keyId != kNewUserSignatureKey;
}

}  // namespace

void StandardKeyFile::WriteKey(KeyId keyId) { WriteKeyPair(keyId, keyId); }

void StandardKeyFile::WriteKeyPair(KeyId first, KeyId second) {
  (void)CurrentKey(first);  // E_INVALIDARG for an unknown id
  (void)CurrentKey(second);
  // One key with a place in the file is enough for the rewrite, and two still cause only one.
  if (HasPlaceInFile(first) || HasPlaceInFile(second)) Rewrite(header_, keys_);
}

void StandardKeyFile::ChangePassphrase(const support::WideString& newPassphrase) {
  // An iteration count below the minimum is raised and a higher one kept: 4096 becomes 10000,
  // 50000 stays. The salt is always new.
  standard_protection::NewFileKeys made = standard_protection::DeriveNewFileKeys(
      header_.profile, std::max(header_.iterations, kMinIterations), newPassphrase, Random());
  // DeriveNewFileKeys sets only profile, iterations and salt, so the version is carried over from
  // the old header.
  made.header.version = header_.version;
  const bool nativeKeyKnown = newPassphrase.Length() <= kMaxNativePassphrase;
  // Derived before the rewrite, so that a failure here leaves the file under its old passphrase.
  const NativeFileKey nativeKey =
      nativeKeyKnown ? DeriveNativeFileKey(newPassphrase) : NativeFileKey();
  Rewrite(made.header, made.keys);
  // Adopted only once Rewrite has returned. If it throws, the members still match the old content
  // of the file.
  header_ = made.header;
  keys_ = made.keys;
  if (nativeKeyKnown) KeepCopyFileKey(nativeKey);
}

standard_protection::NewFileKeys DeriveStandardCopyKeys(
    StandardProfile profile, std::span<const std::uint8_t> passphraseBytes,
    platform::RandomSource& random) {
  return standard_protection::DeriveNewFileKeys(profile, kMinIterations, passphraseBytes, random);
}

// Works in two stages: the contacts are first gathered and serialized in memory, then the bytes
// are written to disk. An unreadable source or a key that cannot be sealed therefore leaves no
// file behind.
std::unique_ptr<StandardKeyFile> CreateStandardCopy(KeyFile& source, const std::string& path,
                                                    const standard_protection::NewFileKeys& keys,
                                                    platform::Environment env) {
  platform::FileSystem& files = env.files;
  const StandardProfile profile = keys.header.profile;
  if (profile != kProfileRdh2 && profile != kProfileRdh10) support::ThrowHresult(E_INVALIDARG);
  // An early refusal before the work starts. MoveNoReplace decides again at the end, in case a
  // file has appeared at the path meanwhile.
  if (files.PathExists(path)) support::ThrowHresult(E_FAIL);
  // Has no open file until the end of the function; up to then it only holds the contacts.
  auto target = std::make_unique<StandardKeyFile>(nullptr, env);
  target->header_ = keys.header;
  target->keys_ = keys.keys;
  // A native copy of the copy: under the source's passphrase, as far as it
  // is known (a passphrase too long for a native file is not).
  try {
    target->KeepCopyFileKey(source.CopyFileKey());
  } catch (const vmCOM::Exception&) {
  }

  // Noted before the loop moves the source's cursor, so that the copy can be set to the same
  // contact.
  const std::int32_t current = source.CurrentContactIndex() + 1;
  {
    const CurrentContactKept kept(source);
    for (std::int32_t n = 1; n <= source.ContactCount(); ++n) {
      source.SelectContact(n);
      if (n > 1) target->AppendContact();
      target->PutStatus(source.GetStatus(), false);
      for (std::size_t i = 0; i < kContactFieldCount; ++i) {
        const auto field = static_cast<ContactField>(i);
        target->PutField(field, source.GetField(field), false);
      }
      // The new user keys are copied too, although Content leaves them out: they remain available
      // in the returned object.
      for (const KeyId keyId : {kUserSignatureKey, kUserCipherKey, kBankSignatureKey,
                                kBankCipherKey, kNewUserSignatureKey, kNewUserCipherKey}) {
        target->PutKey(source.GetKey(keyId), keyId, false);
      }
    }
  }
  target->SelectContact(current);
  const std::string content = target->Content(target->header_, target->keys_);

  // Leftovers are cleared before this call creates its own temporary file.
  files.RemoveStaleTemporaries(path);
  std::string temporary;
  platform::OpenFile file;
  if (files.CreateTemporaryBeside(path, temporary, file) != platform::win32::kSuccess)
    support::ThrowHresult(E_FAIL);
  try {
    // The inner block turns write and flush errors into E_FAIL; the outer one removes the
    // temporary file whatever was thrown and passes the exception on.
    try {
      WriteExactly(file.get(), 0, content.size(),
                   reinterpret_cast<const std::uint8_t*>(content.data()));
      // Flushed before the move, so that the final name does not appear ahead of its data.
      FlushFile(file.get());
    } catch (const vmCOM::Exception&) {
      support::ThrowHresult(E_FAIL);
    }
    // The handle must be given up before the file is moved, and likewise before it is removed in
    // the handler below.
    file.reset();
    if (files.MoveNoReplace(temporary, path) != platform::win32::kSuccess)
      support::ThrowHresult(E_FAIL);
  } catch (...) {
    file.reset();
    files.RemoveFile(temporary);
    throw;
  }
  platform::OpenFile opened;
  // The finished file is already at its path, so an error here is thrown without removing it.
  ThrowIfWin32Error(files.OpenExclusive(path, opened));
  target->ReplaceOpenFile(std::move(opened));
  // LoadLayout does not run for a copy, so the path that Rewrite needs is set here.
  target->path_ = path;
  return target;
}

}  // namespace vmzim::keyfile
