#include "keyfile/native_key_file.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "crypto/ripemd160.h"
#include "crypto/rsa.h"
#include "keyfile/key_name.h"
#include "keyfile/native_layout.h"
#include "support/errors.h"
#include "support/secret_buffer.h"
#include "support/wipe.h"

namespace {

using namespace native_layout;

// The passphrase check's fixed test value: the bytes 00 01 02 ... 5F. Its
// first byte is below 0x80, so it is smaller than every 768-bit modulus,
// and it is large enough that its RSA image depends on the whole key.
constexpr RsaBlock MakePassphraseCheckValue() noexcept {
  RsaBlock value{};
  for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<std::uint8_t>(i);
  return value;
}
constexpr RsaBlock kPassphraseCheckValue = MakePassphraseCheckValue();

// The order in which Load reads the slots, and the order in which
// ChangePassphrase re-protects the user keys.
constexpr KeyId kLoadOrder[] = {kUserCipherKey,    kUserSignatureKey, kBankCipherKey,
                                kBankSignatureKey, kNewUserCipherKey, kNewUserSignatureKey};
using SlotImage = SecretArray<kSlotBytes>;

constexpr KeyId kUserKeys[] = {kUserCipherKey, kUserSignatureKey, kNewUserCipherKey,
                               kNewUserSignatureKey};

void CheckPassphraseLength(const WideString& passphrase) {
  if (passphrase.Length() > kMaxNativePassphrase) ThrowHresult(E_INVALIDARG);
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
      ThrowUnsupportedFile();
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
  TripleDesCbc cipher = encrypt ? TripleDesCbc::InitEncrypt(fileKey.data())
                                : TripleDesCbc::InitDecrypt(fileKey.data());
  for (std::size_t block = 0; block < kRsaBytes; block += kDesBlockBytes) {
    cipher.ProcessBlock(exponent + block, exponent + block);
  }
}

}  // namespace

NativeFileKey DeriveNativeFileKey(const WideString& passphrase) {
  CheckPassphraseLength(passphrase);
  const SecretBuffer bytes = NarrowLowBytesSecret(passphrase);
  const std::uint8_t none = 0;
  Ripemd160Digest digest = Ripemd160(bytes.empty() ? &none : bytes.data(), bytes.size());
  NativeFileKey key;
  std::memcpy(key.data(), digest.data() + 2, 8);
  std::memcpy(key.data() + 8, digest.data() + 11, 8);
  Wipe(digest);
  return key;
}

platform::FileHandle CreateNativeKeyFile(const std::string& path) {
  platform::FileHandle file;
  try {
    file = platform::FileHandle::CreateNew(path);
  } catch (const vmCOM::Exception&) {
    ThrowHresult(E_FAIL);
  }
  std::array<std::uint8_t, kFileBytes> empty{};
  std::memcpy(empty.data(), kMagic.data(), kMagic.size());
  bool written = false;
  try {
    written = file.WriteAt(0, empty.data(), empty.size()) == empty.size();
  } catch (const vmCOM::Exception&) {
    written = false;
  }
  if (!written) {
    file.Close();
    ThrowHresult(E_FAIL);
  }
  return file;
}

NativeKeyFile::NativeKeyFile(platform::FileHandle file) : KeyFile(std::move(file)) {}

NativeKeyFile::~NativeKeyFile() = default;  // fileKey_ wipes itself

void NativeKeyFile::DeriveFileKey(const WideString& passphrase) {
  fileKey_ = DeriveNativeFileKey(passphrase);
}

void NativeKeyFile::ReadAt(std::uint64_t offset, std::size_t count, std::uint8_t* buffer) {
  std::memset(buffer, 0, count);
  if (File().ReadAt(offset, buffer, count) != count) ThrowWin32(win32::kReadFault);
}

void NativeKeyFile::WriteAt(std::uint64_t offset, std::size_t count, const std::uint8_t* buffer) {
  if (File().WriteAt(offset, buffer, count) != count) ThrowWin32(win32::kWriteFault);
}

void NativeKeyFile::Load(const WideString& filePath, const WideString& /*userName*/,
                         const WideString& passphrase) {
  CheckPassphraseLength(passphrase);
  filePath_ = filePath;
  passphrase_ = passphrase;
  // Every region below is read before it is written back, so a short file
  // fails here, unchanged.
  if (File().Size() < kFileBytes) ThrowWin32(win32::kReadFault);

  std::uint8_t status = 0;
  ReadAt(kStatusOffset, 1, &status);
  PutStatus(static_cast<std::int8_t>(status), true);

  SecretArray<kContactBytes> block;
  ReadAt(kContactOffset, kContactBytes, block.data());
  for (const TextField& text : kTextFields) {
    WideString value = WidenLatin1(
        reinterpret_cast<const char*>(block.data() + (text.offset - kContactOffset)), text.width);
    value.TrimTrailing();
    PutField(text.field, value, false);
  }

  DeriveFileKey(passphrase);
  for (const KeyId keyId : kLoadOrder) ReadKeySlot(keyId);

  if (CurrentKey(kUserCipherKey).status == KeyStatus::Active &&
      CurrentKey(kUserSignatureKey).status == KeyStatus::Active && GetStatus() == 0) {
    PutStatus(2, true);
  }
  if (!CurrentKey(kUserCipherKey).IsEmpty()) CheckPassphrase();
}

void NativeKeyFile::ReadKeySlot(KeyId keyId) {
  SlotImage slot;
  ReadAt(SlotOffset(keyId), kSlotBytes, slot.data());
  RsaKeyRecord record;
  record.status = LoadedStatus(slot[kSlotStatus]);
  if (!record.IsEmpty() && IsUserKeyId(keyId)) {
    CryptExponent(fileKey_, slot.data() + kSlotExponent, false);
  }
  record.keyNumber = ReadNumberField(slot.data() + kSlotKeyNumber);
  record.keyVersion = ReadNumberField(slot.data() + kSlotKeyVersion);
  std::memcpy(record.modulus.data(), slot.data() + kSlotModulus, kRsaBytes);
  std::memcpy(record.exponent.data(), slot.data() + kSlotExponent, kRsaBytes);
  PutKey(record, keyId, true);
}

void NativeKeyFile::CheckPassphrase() {
  const RsaKeyRecord& key = CurrentKey(kUserCipherKey);
  RsaBlock cipher{};
  RsaBlock plain{};
  RsaPublicOperation(key.modulus, kPassphraseCheckValue, cipher);
  // A wrong passphrase gives an exponent that is no key: the operation
  // fails its check, or answers something other than the test value.
  const bool opens = RsaPrivateOperation(key.modulus, key.exponent, cipher, plain) &&
                     plain == kPassphraseCheckValue;
  Wipe(plain);
  if (!opens) ThrowWrongPassphrase();
}

void NativeKeyFile::WriteStatus() {
  const auto status = static_cast<std::uint8_t>(GetStatus() & 0xFF);
  WriteAt(kStatusOffset, 1, &status);
  File().Flush();
}

void NativeKeyFile::WriteContactStrings() {
  SecretArray<kContactBytes> block;
  block[0] = static_cast<std::uint8_t>(GetStatus() & 0xFF);
  for (const TextField& text : kTextFields) {
    const std::string narrow = NarrowLowBytes(GetField(text.field));
    const std::size_t count = narrow.size() < text.width ? narrow.size() : text.width;
    std::memcpy(block.data() + (text.offset - kContactOffset), narrow.data(), count);
  }
  WriteAt(kContactOffset, kContactBytes, block.data());
}

void NativeKeyFile::BuildKeySlot(KeyId keyId, std::uint8_t* slot) {
  const RsaKeyRecord record = GetKey(keyId);
  std::memset(slot, 0, kSlotBytes);
  slot[kSlotStatus] = StoredStatus(record.status);
  slot[kSlotType] = static_cast<std::uint8_t>(KeyTypeOf(keyId));
  WriteNumberField(record.keyNumber, slot + kSlotKeyNumber);
  WriteNumberField(record.keyVersion, slot + kSlotKeyVersion);
  std::memcpy(slot + kSlotModulus, record.modulus.data(), kRsaBytes);
  std::memcpy(slot + kSlotExponent, record.exponent.data(), kRsaBytes);
  if (!record.IsEmpty() && IsUserKeyId(keyId)) CryptExponent(fileKey_, slot + kSlotExponent, true);
}

void NativeKeyFile::WriteKey(KeyId keyId) {
  SlotImage slot;
  BuildKeySlot(keyId, slot.data());
  WriteAt(SlotOffset(keyId), kSlotBytes, slot.data());
}

// The four user slots are contiguous, so they change in one write: the file
// never holds user keys under two passphrases.
void NativeKeyFile::ChangePassphrase(const WideString& newPassphrase) {
  CheckPassphraseLength(newPassphrase);
  WideString kept(newPassphrase);
  SecretArray<kUserSlotsBytes> before;
  ReadAt(kUserSlotsOffset, kUserSlotsBytes, before.data());
  const NativeFileKey previousKey = fileKey_;
  bool writing = false;
  try {
    DeriveFileKey(newPassphrase);
    SecretArray<kUserSlotsBytes> after;
    for (const KeyId keyId : kUserKeys) {
      BuildKeySlot(keyId, after.data() + (SlotOffset(keyId) - kUserSlotsOffset));
    }
    writing = true;
    WriteAt(kUserSlotsOffset, kUserSlotsBytes, after.data());
    File().Flush();
  } catch (...) {
    fileKey_ = previousKey;
    if (writing) {
      try {
        WriteAt(kUserSlotsOffset, kUserSlotsBytes, before.data());
        File().Flush();
      } catch (...) {
        // The first failure is the one reported.
      }
    }
    throw;
  }
  passphrase_ = std::move(kept);
}
