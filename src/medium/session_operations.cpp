// The per-message cryptography: session keys encrypted for the bank and
// decrypted for the user, digests signed and the bank's signatures verified.
// Each call checks, in this order, its arguments' lengths, the key id and
// the key's status, and only then computes; the key copy wipes itself on
// every path. A key counts as missing only when it is Empty.

#include "crypto/hex.h"
#include "crypto/iso9796.h"
#include "crypto/rsa.h"
#include "medium/method_frame.h"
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

bool HasLength(BSTR text, std::size_t length) noexcept {
  return text != nullptr && SysStringLen(text) == length;
}

bool HasEvenLength(BSTR text) noexcept { return text != nullptr && SysStringLen(text) % 2 == 0; }

void RequireKey(const RsaKeyRecord& key, MessageId missing) {
  if (key.IsEmpty()) ThrowMessage(E_FAIL, missing);
}

// A private key whose result fails its check (a damaged record, a zero
// modulus) is a damaged key file; nothing of the failed result leaves.
void RequirePrivateResult(bool checked) {
  if (!checked) ThrowMessage(E_FAIL, MessageId::DamagedFile);
}

std::array<std::uint8_t, kDigestBytes> DigestFromHex(BSTR text) noexcept {
  std::array<std::uint8_t, kDigestBytes> digest{};
  HexToBytes(BstrView(text), digest.data(), digest.size());
  return digest;
}

}  // namespace

HRESULT SecurityMedium::EncryptSessionKey(LONG nKeyID, BSTR sHexSessionKey,
                                          BSTR* psHexCryptogram) noexcept {
  return GuardMethod([&] {
    BSTR& out = ClearedOut(psHexCryptogram);
    KeyFile& keyFile = AuthenticatedKeyFile();
    const RsaKeyRecord key = keyFile.GetKey(kBankCipherKey);
    if (!HasLength(sHexSessionKey, kSessionKeyHexLength)) {
      ThrowDiagnostic(E_INVALIDARG, diagnostic::kSessionKeyLength);
    }
    if (nKeyID != kBankCipherKey) ThrowHresult(E_NOTIMPL);
    RequireKey(key, MessageId::NoBankCipherKey);

    // The session key right-aligned in a zero block, with no further padding.
    SecretArray<kRsaBytes> block;  // key material, wiped when the call ends
    HexToBytes(BstrView(sHexSessionKey), block.data(), block.size());
    RsaBlock cryptogram{};
    RsaPublicOperation(key.modulus, block, cryptogram);
    Deliver(out, BytesToHex(cryptogram.data(), cryptogram.size()));
  });
}

HRESULT SecurityMedium::DecryptSessionKey(LONG nKeyID, BSTR sHexCryptogram,
                                          BSTR* psHexSessionKey) noexcept {
  return GuardMethod([&] {
    BSTR& out = ClearedOut(psHexSessionKey);
    KeyFile& keyFile = AuthenticatedKeyFile();
    if (!HasEvenLength(sHexCryptogram)) ThrowHresult(E_INVALIDARG);
    if (nKeyID != kUserCipherKey && nKeyID != kNewUserCipherKey) ThrowHresult(E_NOTIMPL);
    const RsaKeyRecord key = keyFile.GetKey(nKeyID);
    RequireKey(key, MessageId::NoUserCipherKey);

    RsaBlock cryptogram{};
    HexToBytes(BstrView(sHexCryptogram), cryptogram.data(), cryptogram.size());
    // The session key is the last 16 bytes; the bytes before it are not
    // examined.
    SecretArray<kRsaBytes> block;  // key material, wiped when the call ends
    RequirePrivateResult(RsaPrivateOperation(key.modulus, key.exponent, cryptogram, block));
    Deliver(out, BytesToHex(block.data() + kRsaBytes - kSessionKeyBytes, kSessionKeyBytes));
  });
}

// A signature mode other than "ISO9796" and "RSA" (compared exactly) signs
// nothing and fails with E_NOTIMPL.
HRESULT SecurityMedium::SignMessageDigest(LONG nKeyID, BSTR sHexMessageDigest,
                                          BSTR* psHexSignature) noexcept {
  return GuardMethod([&] {
    BSTR& out = ClearedOut(psHexSignature);
    KeyFile& keyFile = AuthenticatedKeyFile();
    const RsaKeyRecord key = keyFile.GetKey(kUserSignatureKey);
    if (!HasLength(sHexMessageDigest, kDigestHexLength)) {
      ThrowDiagnostic(E_INVALIDARG, diagnostic::kSignDigestLength);
    }
    if (nKeyID != kUserSignatureKey) ThrowHresult(E_NOTIMPL);
    RequireKey(key, MessageId::NoUserSignatureKey);

    const auto digest = DigestFromHex(sHexMessageDigest);
    SignatureMode mode;
    if (signatureMode_.View() == kIso9796Mode) {
      mode = SignatureMode::Iso9796;
    } else if (signatureMode_.View() == kRsaMode) {
      mode = SignatureMode::Rsa;
    } else {
      ThrowHresult(E_NOTIMPL);
    }
    RsaBlock signature{};
    RequirePrivateResult(SignDigest(digest, kRsaBytes, key.modulus.data(), key.exponent.data(),
                                    mode, signature.data()));
    Deliver(out, BytesToHex(signature.data(), signature.size()));
  });
}

// A signature that does not verify is an answer (pfGood false), not a
// failure; signatures of both modes verify.
HRESULT SecurityMedium::VerifySignature(LONG nKeyID, BSTR sHexMessageDigest, BSTR sHexSignature,
                                        VARIANT_BOOL* pfGood) noexcept {
  return GuardMethod([&] {
    VARIANT_BOOL& good = ClearedOut(pfGood);
    KeyFile& keyFile = AuthenticatedKeyFile();
    const RsaKeyRecord key = keyFile.GetKey(kBankSignatureKey);
    if (!HasLength(sHexMessageDigest, kDigestHexLength)) {
      ThrowDiagnostic(E_INVALIDARG, diagnostic::kVerifyDigestLength);
    }
    if (!HasEvenLength(sHexSignature)) ThrowDiagnostic(E_INVALIDARG, diagnostic::kVerifySignature);
    if (nKeyID != kBankSignatureKey) ThrowHresult(E_NOTIMPL);
    RequireKey(key, MessageId::NoBankSignatureKey);

    const auto digest = DigestFromHex(sHexMessageDigest);
    RsaBlock signature{};
    HexToBytes(BstrView(sHexSignature), signature.data(), signature.size());
    const int result = VerifyDigestSignature(digest, kRsaBytes, key.modulus.data(), signature.data());
    good = result != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  });
}
