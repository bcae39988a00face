// The per-message cryptography: session keys encrypted for the bank and
// decrypted for the user, digests signed and the bank's signatures verified.
// Each call checks, in this order, its arguments' lengths, the key id and
// the key's status, and only then computes; the key copy wipes itself on
// every path. A key counts as missing only when it is Empty.

#include "crypto/hex.h"
#include "crypto/iso9796.h"
#include "crypto/rsa.h"
#include "medium/security_medium.h"
#include "support/errors.h"
#include "support/secret_array.h"
#include "support/wipe.h"

namespace {

constexpr std::size_t kSessionKeyBytes = 16;
constexpr std::size_t kSessionKeyHexLength = 2 * kSessionKeyBytes;
constexpr std::size_t kDigestHexLength = 2 * kDigestBytes;

constexpr std::u16string_view kIso9796Mode = u"ISO9796";
constexpr std::u16string_view kRsaMode = u"RSA";

bool HasLength(const WideString& text, std::size_t length) noexcept {
  return !text.IsNull() && text.Length() == length;
}

bool HasEvenLength(const WideString& text) noexcept {
  return !text.IsNull() && text.Length() % 2 == 0;
}

void RequireKey(const RsaKeyRecord& key, MessageId missing) {
  if (key.IsEmpty()) ThrowMessage(E_FAIL, missing);
}

// A private key whose result fails its check (a damaged record, a zero
// modulus) is a damaged key file; nothing of the failed result leaves.
void RequirePrivateResult(bool checked) {
  if (!checked) ThrowMessage(E_FAIL, MessageId::DamagedFile);
}

std::array<std::uint8_t, kDigestBytes> DigestFromHex(const WideString& text) noexcept {
  std::array<std::uint8_t, kDigestBytes> digest{};
  HexToBytes(text.View(), digest.data(), digest.size());
  return digest;
}

}  // namespace

WideString SecurityMedium::EncryptSessionKey(KeyId keyId, const WideString& hexSessionKey) {
  KeyFile& keyFile = AuthenticatedKeyFile();
  const RsaKeyRecord key = keyFile.GetKey(kBankCipherKey);
  if (!HasLength(hexSessionKey, kSessionKeyHexLength)) {
    ThrowDiagnostic(E_INVALIDARG, diagnostic::kSessionKeyLength);
  }
  if (keyId != kBankCipherKey) ThrowHresult(E_NOTIMPL);
  RequireKey(key, MessageId::NoBankCipherKey);

  // The session key right-aligned in a zero block, with no further padding.
  SecretArray<kRsaBytes> block;  // key material, wiped when the call ends
  HexToBytes(hexSessionKey.View(), block.data(), block.size());
  RsaBlock cryptogram{};
  RsaPublicOperation(key.modulus, block, cryptogram);
  return BytesToHex(cryptogram.data(), cryptogram.size());
}

WideString SecurityMedium::DecryptSessionKey(KeyId keyId, const WideString& hexCryptogram) {
  KeyFile& keyFile = AuthenticatedKeyFile();
  if (!HasEvenLength(hexCryptogram)) ThrowHresult(E_INVALIDARG);
  if (keyId != kUserCipherKey && keyId != kNewUserCipherKey) ThrowHresult(E_NOTIMPL);
  const RsaKeyRecord key = keyFile.GetKey(keyId);
  RequireKey(key, MessageId::NoUserCipherKey);

  RsaBlock cryptogram{};
  HexToBytes(hexCryptogram.View(), cryptogram.data(), cryptogram.size());
  // The session key is the last 16 bytes; the bytes before it are not
  // examined.
  SecretArray<kRsaBytes> block;  // key material, wiped when the call ends
  RequirePrivateResult(RsaPrivateOperation(key.modulus, key.exponent, cryptogram, block));
  return BytesToHex(block.data() + kRsaBytes - kSessionKeyBytes, kSessionKeyBytes);
}

// A signature mode other than "ISO9796" and "RSA" (compared exactly) signs
// nothing and fails with E_NOTIMPL.
WideString SecurityMedium::SignMessageDigest(KeyId keyId, const WideString& hexMessageDigest) {
  KeyFile& keyFile = AuthenticatedKeyFile();
  const RsaKeyRecord key = keyFile.GetKey(kUserSignatureKey);
  if (!HasLength(hexMessageDigest, kDigestHexLength)) {
    ThrowDiagnostic(E_INVALIDARG, diagnostic::kSignDigestLength);
  }
  if (keyId != kUserSignatureKey) ThrowHresult(E_NOTIMPL);
  RequireKey(key, MessageId::NoUserSignatureKey);

  const auto digest = DigestFromHex(hexMessageDigest);
  SignatureMode mode;
  if (signatureMode_.View() == kIso9796Mode) {
    mode = SignatureMode::Iso9796;
  } else if (signatureMode_.View() == kRsaMode) {
    mode = SignatureMode::Rsa;
  } else {
    ThrowHresult(E_NOTIMPL);
  }
  RsaBlock signature{};
  RequirePrivateResult(SignDigest(digest, kRsaBytes, key.modulus.data(), key.exponent.data(), mode,
                                  signature.data()));
  return BytesToHex(signature.data(), signature.size());
}

// A signature that does not verify is an answer (false), not a failure;
// signatures of both modes verify.
bool SecurityMedium::VerifySignature(KeyId keyId, const WideString& hexMessageDigest,
                                     const WideString& hexSignature) {
  KeyFile& keyFile = AuthenticatedKeyFile();
  const RsaKeyRecord key = keyFile.GetKey(kBankSignatureKey);
  if (!HasLength(hexMessageDigest, kDigestHexLength)) {
    ThrowDiagnostic(E_INVALIDARG, diagnostic::kVerifyDigestLength);
  }
  if (!HasEvenLength(hexSignature)) ThrowDiagnostic(E_INVALIDARG, diagnostic::kVerifySignature);
  if (keyId != kBankSignatureKey) ThrowHresult(E_NOTIMPL);
  RequireKey(key, MessageId::NoBankSignatureKey);

  const auto digest = DigestFromHex(hexMessageDigest);
  RsaBlock signature{};
  HexToBytes(hexSignature.View(), signature.data(), signature.size());
  const int result = VerifyDigestSignature(digest, kRsaBytes, key.modulus.data(), signature.data());
  return result != 0;
}
