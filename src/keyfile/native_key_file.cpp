#include "keyfile/native_key_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "crypto/ripemd160.h"
#include "crypto/rsa.h"
#include "keyfile/file_io.h"
#include "keyfile/key_name.h"
#include "keyfile/native_layout.h"
#include "support/errors.h"
#include "support/secret_buffer.h"
#include "support/wipe.h"

namespace vmzim::keyfile {

namespace {

using namespace native_layout;

// The passphrase check's fixed test value: the bytes 00 01 02 ... 5F. Its
// first byte is below 0x80, so it is smaller than every 768-bit modulus,
// and it is large enough that its RSA image depends on the whole key.
constexpr crypto::RsaBlock MakePassphraseCheckValue() noexcept {
  crypto::RsaBlock value{};
  for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<std::uint8_t>(i);
  return value;
}
constexpr crypto::RsaBlock kPassphraseCheckValue = MakePassphraseCheckValue();

// The order in which Load reads the slots, and the order in which
// ChangePassphrase re-protects the user keys.
constexpr KeyId kLoadOrder[] = {kUserCipherKey,    kUserSignatureKey, kBankCipherKey,
                                kBankSignatureKey, kNewUserCipherKey, kNewUserSignatureKey};
using SlotImage = support::SecretArray<kSlotBytes>;

constexpr KeyId kUserKeys[] = {kUserCipherKey, kUserSignatureKey, kNewUserCipherKey,
                               kNewUserSignatureKey};

// The user keys whose exponent proves the passphrase, the first that is not
// Empty deciding; when it fails, the others tell a damaged key from a wrong
// passphrase.
constexpr KeyId kPassphraseCheckOrder[] = {kUserCipherKey, kUserSignatureKey, kNewUserSignatureKey,
                                           kNewUserCipherKey};

void CheckPassphraseLength(const support::WideString& passphrase) {
  if (passphrase.Length() > kMaxNativePassphrase) support::ThrowHresult(E_INVALIDARG);
}

std::int32_t LoadedStatus(std::uint8_t stored) {
  switch (stored) {
    case kStoredEmpty:
      return KeyStatus::Empty;
    case kStoredInactive:
      return KeyStatus::Inactive;
    case kStoredActive:
      return KeyStatus::Active;
    default:
      support::ThrowUnsupportedFile();
  }
}

// A status other than Empty and Active (a foreign layout may hand over any
// number) is stored as Inactive: the key is kept, and the file stays
// loadable, which a byte other than 0, 7 and 16 would not be.
std::uint8_t StoredStatus(std::int32_t status) noexcept {
  if (status == KeyStatus::Empty) return kStoredEmpty;
  if (status == KeyStatus::Active) return kStoredActive;
  return kStoredInactive;
}

// Leading spaces skipped; digits up to a zero byte or a space, each byte
// taken as a signed 8-bit number less '0', without further checks.
std::int32_t ReadNumberField(const std::uint8_t* field) noexcept {
  std::size_t i = 0;
  while (i < kSlotNumberWidth && field[i] == ' ') ++i;
  std::int32_t value = 0;
  for (; i < kSlotNumberWidth && field[i] != 0 && field[i] != ' '; ++i) {
    value = value * 10 + (static_cast<std::int8_t>(field[i]) - '0');
  }
  return value;
}

// "%d", cut to the field's three bytes, zero-filled.
void WriteNumberField(std::int32_t value, std::uint8_t* field) noexcept {
  char text[16] = {};
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  std::memcpy(field, text, kSlotNumberWidth);
}

// Two-key triple DES in CBC mode with a zero IV over the exponent's twelve
// blocks, in place.
void CryptExponent(const NativeFileKey& fileKey, std::uint8_t* exponent, bool encrypt) noexcept {
  crypto::TripleDesCbc cipher = encrypt ? crypto::TripleDesCbc::InitEncrypt(fileKey.data())
                                        : crypto::TripleDesCbc::InitDecrypt(fileKey.data());
  for (std::size_t block = 0; block < crypto::kRsaBytes; block += crypto::kDesBlockBytes) {
    cipher.ProcessBlock(exponent + block, exponent + block);
  }
}

}  // namespace

NativeFileKey DeriveNativeFileKey(const support::WideString& passphrase) {
  CheckPassphraseLength(passphrase);
  const support::SecretBuffer bytes = support::NarrowLowBytesSecret(passphrase);
  const std::uint8_t none = 0;
  crypto::Ripemd160Digest digest =
      crypto::Ripemd160(bytes.empty() ? &none : bytes.data(), bytes.size());
  NativeFileKey key;
  std::memcpy(key.data(), digest.data() + 2, 8);
  std::memcpy(key.data() + 8, digest.data() + 11, 8);
  support::Wipe(digest);
  return key;
}

std::unique_ptr<NativeKeyFile> CreateNativeKeyFile(const std::string& path,
                                                   const std::function<void(NativeKeyFile&)>& fill,
                                                   platform::Environment env) {
  platform::FileSystem& files = env.files;
  if (files.PathExists(path)) support::ThrowHresult(E_FAIL);
  files.RemoveStaleTemporaries(path);
  std::string temporary;
  platform::OpenFile file;
  ThrowIfWin32Error(files.CreateTemporaryBeside(path, temporary, file));

  auto keys = std::make_unique<NativeKeyFile>(std::move(file), env);
  keys->building_ = true;
  try {
    std::array<std::uint8_t, kFileBytes> empty{};
    std::memcpy(empty.data(), kMagic.data(), kMagic.size());
    WriteExactly(keys->File(), 0, empty.size(), empty.data());
    fill(*keys);
    FlushFile(keys->File());
    keys->CloseFile();
    // A file that appeared under the name meanwhile is an existing file.
    const platform::Win32Code moved = files.MoveNoReplace(temporary, path);
    if (moved == platform::win32::kFileExists || moved == platform::win32::kAlreadyExists) {
      support::ThrowHresult(E_FAIL);
    }
    ThrowIfWin32Error(moved);
  } catch (...) {
    keys->CloseFile();
    files.RemoveFile(temporary);
    throw;
  }
  keys->building_ = false;
  platform::OpenFile opened;
  ThrowIfWin32Error(files.OpenExclusive(path, opened));
  keys->ReplaceOpenFile(std::move(opened));
  return keys;
}

NativeKeyFile::NativeKeyFile(platform::OpenFile file, platform::Environment env)
    : KeyFile(std::move(file), env) {}

NativeKeyFile::~NativeKeyFile() = default;  // fileKey_ wipes itself

void NativeKeyFile::DeriveFileKey(const support::WideString& passphrase) {
  fileKey_ = DeriveNativeFileKey(passphrase);
}

void NativeKeyFile::WriteRegion(std::size_t offset, const std::uint8_t* bytes, std::size_t count) {
  if (building_) {
    WriteExactly(File(), offset, count, bytes);
    return;
  }
  CheckPresence();
  support::SecretBuffer before(count);
  ReadExactly(File(), offset, count, before.data());
  try {
    WriteExactly(File(), offset, count, bytes);
    FlushFile(File());
  } catch (...) {
    try {
      WriteExactly(File(), offset, count, before.data());
      FlushFile(File());
    } catch (...) {
      // The first failure is the one reported.
    }
    throw;
  }
}

void NativeKeyFile::LoadLayout(const support::WideString& /*userName*/,
                               const support::WideString& passphrase) {
  CheckPassphraseLength(passphrase);
  // The whole file is read and checked before anything is written back, so
  // a short or damaged file stays as it was.
  if (FileSize(File()) < kFileBytes) support::ThrowWin32(platform::win32::kReadFault);
  support::SecretArray<kFileBytes> stored;
  ReadExactly(File(), 0, kFileBytes, stored.data());

  PutStatus(static_cast<std::int8_t>(stored[kStatusOffset]), false);
  for (const TextField& text : kTextFields) {
    support::WideString value = support::WidenLatin1(
        reinterpret_cast<const char*>(stored.data() + text.offset), text.width);
    value.TrimTrailing();
    PutField(text.field, value, false);
  }
  DeriveFileKey(passphrase);
  for (const KeyId keyId : kLoadOrder) {
    PutKey(ReadKeySlot(keyId, stored.data() + SlotOffset(keyId)), keyId, false);
  }
  if (CurrentKey(kUserCipherKey).status == KeyStatus::Active &&
      CurrentKey(kUserSignatureKey).status == KeyStatus::Active && GetStatus() == 0) {
    PutStatus(2, false);
  }

  // The canonical form: the status byte and every slot as WriteKey writes it.
  support::SecretArray<kFileBytes> canonical = stored;
  canonical[kStatusOffset] = static_cast<std::uint8_t>(GetStatus() & 0xFF);
  for (const KeyId keyId : kLoadOrder) BuildKeySlot(keyId, canonical.data() + SlotOffset(keyId));
  if (canonical != stored) {
    WriteRegion(kStatusOffset, canonical.data() + kStatusOffset, kFileBytes - kStatusOffset);
  }
  CheckPassphrase();
}

crypto::RsaKeyRecord NativeKeyFile::ReadKeySlot(KeyId keyId, const std::uint8_t* stored) const {
  SlotImage slot;
  std::memcpy(slot.data(), stored, kSlotBytes);
  crypto::RsaKeyRecord record;
  record.status = LoadedStatus(slot[kSlotStatus]);
  if (!record.IsEmpty() && IsUserKeyId(keyId)) {
    CryptExponent(fileKey_, slot.data() + kSlotExponent, false);
  }
  record.keyNumber = ReadNumberField(slot.data() + kSlotKeyNumber);
  record.keyVersion = ReadNumberField(slot.data() + kSlotKeyVersion);
  std::memcpy(record.modulus.data(), slot.data() + kSlotModulus, crypto::kRsaBytes);
  std::memcpy(record.exponent.data(), slot.data() + kSlotExponent, crypto::kRsaBytes);
  return record;
}

// True when the exponent, as the file key decrypted it, inverts the public
// operation with the key's modulus. A wrong file key gives an exponent that
// is no key: the operation fails its check, or answers something other than
// the test value. A random source that fails gives E_FAIL: nothing can be
// told then. The factors recovered for the key stay with it.
bool NativeKeyFile::Opens(const crypto::RsaKeyRecord& key) {
  crypto::RsaBlock cipher{};
  crypto::RsaBlock plain{};
  crypto::RsaPublicOperation(key.modulus, kPassphraseCheckValue, cipher);
  const crypto::PrivateResult answer = crypto::RsaPrivateOperation(
      Random(), &key.privateState, key.modulus, key.exponent, cipher, plain);
  if (answer == crypto::PrivateResult::NoRandom) support::ThrowHresult(E_FAIL);
  const bool opens = answer == crypto::PrivateResult::Done && plain == kPassphraseCheckValue;
  support::Wipe(plain);
  return opens;
}

// The passphrase is right when the first user key that is not Empty opens.
// Any user key will do: a file that holds only a signature key must not open
// with a wrong passphrase either, or the next key written would be encrypted
// under the wrong one. When that key does not open but another user key
// does, the passphrase is right and the first key is damaged: the file is
// reported damaged, not the passphrase wrong. With a single user key the two
// cannot be told apart, and a wrong passphrase is reported.
void NativeKeyFile::CheckPassphrase() {
  bool first = true;
  for (const KeyId keyId : kPassphraseCheckOrder) {
    const crypto::RsaKeyRecord& key = CurrentKey(keyId);
    if (key.IsEmpty()) continue;
    if (Opens(key)) {
      if (first) return;
      support::ThrowDamagedFile();
    }
    first = false;
  }
  if (!first) support::ThrowWrongPassphrase();  // no user key opens
}

void NativeKeyFile::WriteStatus() {
  const auto status = static_cast<std::uint8_t>(GetStatus() & 0xFF);
  WriteRegion(kStatusOffset, &status, 1);
}

void NativeKeyFile::WriteContactField(ContactField /*field*/) {
  support::SecretArray<kContactBytes> block;
  block[0] = static_cast<std::uint8_t>(GetStatus() & 0xFF);
  for (const TextField& text : kTextFields) {
    const std::string narrow = support::NarrowLowBytes(GetField(text.field));
    const std::size_t count = narrow.size() < text.width ? narrow.size() : text.width;
    std::memcpy(block.data() + (text.offset - kContactOffset), narrow.data(), count);
  }
  WriteRegion(kContactOffset, block.data(), kContactBytes);
}

void NativeKeyFile::BuildKeySlot(KeyId keyId, std::uint8_t* slot) {
  const crypto::RsaKeyRecord record = GetKey(keyId);
  std::memset(slot, 0, kSlotBytes);
  slot[kSlotStatus] = StoredStatus(record.status);
  slot[kSlotType] = static_cast<std::uint8_t>(KeyTypeOf(keyId));
  WriteNumberField(record.keyNumber, slot + kSlotKeyNumber);
  WriteNumberField(record.keyVersion, slot + kSlotKeyVersion);
  std::memcpy(slot + kSlotModulus, record.modulus.data(), crypto::kRsaBytes);
  std::memcpy(slot + kSlotExponent, record.exponent.data(), crypto::kRsaBytes);
  if (!record.IsEmpty() && IsUserKeyId(keyId)) CryptExponent(fileKey_, slot + kSlotExponent, true);
}

void NativeKeyFile::WriteKey(KeyId keyId) {
  SlotImage slot;
  BuildKeySlot(keyId, slot.data());
  WriteRegion(SlotOffset(keyId), slot.data(), kSlotBytes);
}

void NativeKeyFile::WriteKeyPair(KeyId first, KeyId second) {
  const std::size_t from = std::min(SlotOffset(first), SlotOffset(second));
  const std::size_t to = std::max(SlotOffset(first), SlotOffset(second)) + kSlotBytes;
  support::SecretArray<kFileBytes> region;
  for (const KeyId keyId : kLoadOrder) {
    const std::size_t offset = SlotOffset(keyId);
    if (offset >= from && offset < to) BuildKeySlot(keyId, region.data() + (offset - from));
  }
  WriteRegion(from, region.data(), to - from);
}

// The four user slots are contiguous, so they change in one write: the file
// never holds user keys under two passphrases.
void NativeKeyFile::ChangePassphrase(const support::WideString& newPassphrase) {
  ProtectWith(DeriveNativeFileKey(newPassphrase));
}

void NativeKeyFile::ProtectWith(const NativeFileKey& fileKey) {
  const NativeFileKey previousKey = fileKey_;
  try {
    fileKey_ = fileKey;
    support::SecretArray<kUserSlotsBytes> after;
    for (const KeyId keyId : kUserKeys) {
      BuildKeySlot(keyId, after.data() + (SlotOffset(keyId) - kUserSlotsOffset));
    }
    WriteRegion(kUserSlotsOffset, after.data(), kUserSlotsBytes);
  } catch (...) {
    fileKey_ = previousKey;
    throw;
  }
  KeepCopyFileKey(fileKey_);
}

}  // namespace vmzim::keyfile
