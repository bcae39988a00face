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

namespace vmzim::medium {

namespace {

constexpr std::size_t kSessionKeyBytes = 16;
constexpr std::size_t kSessionKeyHexLength = 2 * kSessionKeyBytes;
constexpr std::size_t kDigestHexLength = 2 * crypto::kDigestBytes;

constexpr std::u16string_view kIso9796Mode = u"ISO9796";
constexpr std::u16string_view kRsaMode = u"RSA";

bool HasLength(const support::WideString& text, std::size_t length) noexcept {
  return !text.IsNull() && text.Length() == length;
}

bool HasEvenLength(const support::WideString& text) noexcept {
  return !text.IsNull() && text.Length() % 2 == 0;
}

void RequireKey(const crypto::RsaKeyRecord& key, support::MessageId missing) {
  if (key.IsEmpty()) support::ThrowMessage(E_FAIL, missing);
}

// A private key whose result fails its check (a damaged record, a zero
// modulus) is a damaged key file; a random source that fails gives E_FAIL
// (nothing is computed without blinding). Nothing of a failed result leaves.
void RequirePrivateResult(crypto::PrivateResult result) {
  switch (result) {
    case crypto::PrivateResult::Done:
      return;
    case crypto::PrivateResult::NoRandom:
      support::ThrowHresult(E_FAIL);
    case crypto::PrivateResult::NotAKey:
      break;
  }
  support::ThrowMessage(E_FAIL, support::MessageId::DamagedFile);
}

std::array<std::uint8_t, crypto::kDigestBytes> DigestFromHex(
    const support::WideString& text) noexcept {
  std::array<std::uint8_t, crypto::kDigestBytes> digest{};
  crypto::HexToBytes(text.View(), digest.data(), digest.size());
  return digest;
}

}  // namespace

support::WideString SecurityMedium::EncryptSessionKey(KeyId keyId,
                                                      const support::WideString& hexSessionKey) {
  keyfile::KeyFile& keyFile = AuthenticatedKeyFile();
  const crypto::RsaKeyRecord key = keyFile.GetKey(kBankCipherKey);
  if (!HasLength(hexSessionKey, kSessionKeyHexLength)) {
    support::ThrowDiagnostic(E_INVALIDARG, support::diagnostic::kSessionKeyLength);
  }
  if (keyId != kBankCipherKey) support::ThrowHresult(E_NOTIMPL);
  RequireKey(key, support::MessageId::NoBankCipherKey);

  // The session key right-aligned in a zero block, with no further padding.
  support::SecretArray<crypto::kRsaBytes> block;  // key material, wiped when the call ends
  crypto::HexToBytes(hexSessionKey.View(), block.data(), block.size());
  crypto::RsaBlock cryptogram{};
  crypto::RsaPublicOperation(key.modulus, block, cryptogram);
  return crypto::BytesToHex(cryptogram.data(), cryptogram.size());
}

support::WideString SecurityMedium::DecryptSessionKey(KeyId keyId,
                                                      const support::WideString& hexCryptogram) {
  keyfile::KeyFile& keyFile = AuthenticatedKeyFile();
  if (!HasEvenLength(hexCryptogram)) support::ThrowHresult(E_INVALIDARG);
  if (keyId != kUserCipherKey && keyId != kNewUserCipherKey) support::ThrowHresult(E_NOTIMPL);
  const crypto::RsaKeyRecord key = keyFile.GetKey(keyId);
  RequireKey(key, support::MessageId::NoUserCipherKey);

  crypto::RsaBlock cryptogram{};
  crypto::HexToBytes(hexCryptogram.View(), cryptogram.data(), cryptogram.size());
  // The session key is the last 16 bytes; the bytes before it are not
  // examined.
  support::SecretArray<crypto::kRsaBytes> block;  // key material, wiped when the call ends
  RequirePrivateResult(crypto::RsaPrivateOperation(env_.random, &keyFile.PrivateState(keyId),
                                                   key.modulus, key.exponent, cryptogram, block));
  return crypto::BytesToHex(block.data() + crypto::kRsaBytes - kSessionKeyBytes, kSessionKeyBytes);
}

// A signature mode other than "ISO9796" and "RSA" (compared exactly) signs
// nothing and fails with E_NOTIMPL.
support::WideString SecurityMedium::SignMessageDigest(KeyId keyId,
                                                      const support::WideString& hexMessageDigest) {
  keyfile::KeyFile& keyFile = AuthenticatedKeyFile();
  const crypto::RsaKeyRecord key = keyFile.GetKey(kUserSignatureKey);
  if (!HasLength(hexMessageDigest, kDigestHexLength)) {
    support::ThrowDiagnostic(E_INVALIDARG, support::diagnostic::kSignDigestLength);
  }
  if (keyId != kUserSignatureKey) support::ThrowHresult(E_NOTIMPL);
  RequireKey(key, support::MessageId::NoUserSignatureKey);

  const auto digest = DigestFromHex(hexMessageDigest);
  crypto::SignatureMode mode;
  if (signatureMode_.View() == kIso9796Mode) {
    mode = crypto::SignatureMode::Iso9796;
  } else if (signatureMode_.View() == kRsaMode) {
    mode = crypto::SignatureMode::Rsa;
  } else {
    support::ThrowHresult(E_NOTIMPL);
  }
  crypto::RsaBlock signature{};
  RequirePrivateResult(crypto::SignDigest(env_.random, &keyFile.PrivateState(kUserSignatureKey),
                                          digest, crypto::kRsaBytes, key.modulus.data(),
                                          key.exponent.data(), mode, signature.data()));
  return crypto::BytesToHex(signature.data(), signature.size());
}

// A signature that does not verify is an answer (false), not a failure;
// signatures of both modes verify.
bool SecurityMedium::VerifySignature(KeyId keyId, const support::WideString& hexMessageDigest,
                                     const support::WideString& hexSignature) {
  keyfile::KeyFile& keyFile = AuthenticatedKeyFile();
  const crypto::RsaKeyRecord key = keyFile.GetKey(kBankSignatureKey);
  if (!HasLength(hexMessageDigest, kDigestHexLength)) {
    support::ThrowDiagnostic(E_INVALIDARG, support::diagnostic::kVerifyDigestLength);
  }
  if (!HasEvenLength(hexSignature))
    support::ThrowDiagnostic(E_INVALIDARG, support::diagnostic::kVerifySignature);
  if (keyId != kBankSignatureKey) support::ThrowHresult(E_NOTIMPL);
  RequireKey(key, support::MessageId::NoBankSignatureKey);

  const auto digest = DigestFromHex(hexMessageDigest);
  crypto::RsaBlock signature{};
  crypto::HexToBytes(hexSignature.View(), signature.data(), signature.size());
  const int result = crypto::VerifyDigestSignature(digest, crypto::kRsaBytes, key.modulus.data(),
                                                   signature.data());
  return result != 0;
}

}  // namespace vmzim::medium
