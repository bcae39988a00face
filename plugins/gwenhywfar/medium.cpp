/*
 * Wraps each call into the component's object the same way: arguments are copied into BSTRs held
 * by Text, bytes travel as hex, and results are copied out before their BSTRs are freed. Check
 * turns a failed HRESULT into an exception, and the Text destructors clean up on that path as
 * well. Secrets stay in buffers that are wiped, on both sides of the call. PassphraseFromUtf8
 * prepares the units that Authenticate and ChangePassphrase expect.
 */
#include "medium.h"

#include <new>
#include <span>

#include "facts/hex_digits.h"
#include "facts/hex_text.h"
#include "failure_codes.h"

namespace vmzim::gwen {
namespace {}  // namespace

// A BSTR of the component that the scope owns; wipe() first clears the units
// of one that held a secret.
class Medium::Text {
 public:
  // With in set, a string is allocated even for empty units, so the component gets a BSTR and not
  // null. Without it the pointer stays null, ready for Out().
  explicit Text(Component& component, std::u16string_view units = {}, bool in = false)
      : component_(component) {
    if (in) {
      text_ = component_.AllocString(units);
      if (text_ == nullptr) throw std::bad_alloc();
    }
  }
  // The wipe must come before FreeString, while the length can still be read; it counts bytes,
  // hence the factor sizeof(OLECHAR).
  ~Text() {
    if (secret_ && text_ != nullptr) {
      platform::SecureWipe(text_, component_.View(text_).size() * sizeof(OLECHAR));
    }
    component_.FreeString(text_);
  }
  // A copy would free the same BSTR twice.
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  BSTR Get() const noexcept { return text_; }
  // For a Text that holds no string yet: the component overwrites the pointer, and a string
  // already there would be lost without being freed.
  BSTR* Out() noexcept { return &text_; }
  std::u16string_view View() const noexcept { return component_.View(text_); }
  void MarkSecret() noexcept { secret_ = true; }

 private:
  Component& component_;
  BSTR text_ = nullptr;
  bool secret_ = false;
};

Medium::Medium(Component& component) : component_(component) {
  HRESULT hr = S_OK;
  medium_ = component_.CreateMedium(hr);
  // The missing object, not hr, decides. The destructor does not run when a constructor throws,
  // but there is nothing to release here.
  if (medium_ == nullptr) Fail("creating the component's object", hr);
}

Medium::~Medium() {
  if (medium_ != nullptr) medium_->Release();
}

void Medium::Fail(const char* operation, HRESULT hr) {
  // The description is fetched before the throw unwinds the caller's Text objects, so their
  // cleanup calls cannot disturb it.
  throw MediumFailure(operation, hr, MessageIdOf(component_.TakeErrorDescription()));
}

void Medium::Authenticate(std::u16string_view securityMediaId, const SecretUnits& passphrase) {
  Text id(component_, securityMediaId, true);
  Text secret(component_, passphrase.View(), true);
  secret.MarkSecret();
  Check("Authenticate", medium_->Authenticate(id.Get(), secret.Get()));
}

std::u16string Medium::Parameter(std::u16string_view name) {
  Text key(component_, name, true);
  Text value(component_);
  Check("Parameter", medium_->get_Parameter(key.Get(), value.Out()));
  // The copy is needed because value frees its BSTR on return.
  return std::u16string(value.View());
}

void Medium::PutParameter(std::u16string_view name, std::u16string_view value) {
  Text key(component_, name, true);
  Text text(component_, value, true);
  Check("Parameter", medium_->put_Parameter(key.Get(), text.Get()));
}

std::u16string Medium::KeyAttribute(LONG keyId, LONG attributeId) {
  Text value(component_);
  Check("KeyAttribute", medium_->get_KeyAttribute(keyId, attributeId, value.Out()));
  return std::u16string(value.View());
}

Bytes Medium::SignMessageDigest(LONG keyId, const Bytes& digest) {
  Text hex(component_, HexOf(digest.data(), digest.size()), true);
  Text signature(component_);
  Check("SignMessageDigest", medium_->SignMessageDigest(keyId, hex.Get(), signature.Out()));
  // An odd length is rounded down here and then refused by BytesOfHex: 5 units give 2 bytes, which
  // would need exactly 4 units.
  Bytes bytes(signature.View().size() / 2);
  if (!BytesOfHex(signature.View(), bytes.data(), bytes.size())) Fail("SignMessageDigest", E_FAIL);
  return bytes;
}

bool Medium::VerifySignature(LONG keyId, const Bytes& digest, const Bytes& signature) {
  Text hexDigest(component_, HexOf(digest.data(), digest.size()), true);
  Text hexSignature(component_, HexOf(signature.data(), signature.size()), true);
  VARIANT_BOOL good = VARIANT_FALSE;
  Check("VerifySignature",
        medium_->VerifySignature(keyId, hexDigest.Get(), hexSignature.Get(), &good));
  // A signature that does not match is an ordinary false; only a failed call throws.
  return good != VARIANT_FALSE;
}

Bytes Medium::EncryptSessionKey(LONG keyId, const SecretBytes& sessionKey) {
  // The hex text is as secret as the key, so it is written into a wiped buffer instead of the
  // plain string that HexOf returns. A 16-byte key takes 32 units.
  SecretUnits hexKey(sessionKey.Size() * 2);
  facts::WriteHex(std::span<const unsigned char>(sessionKey.Data(), sessionKey.Size()),
                  std::span<char16_t>(hexKey.Data(), hexKey.Size()));
  Text key(component_, hexKey.View(), true);
  key.MarkSecret();
  Text cryptogram(component_);
  Check("EncryptSessionKey", medium_->EncryptSessionKey(keyId, key.Get(), cryptogram.Out()));
  Bytes bytes(cryptogram.View().size() / 2);
  if (!BytesOfHex(cryptogram.View(), bytes.data(), bytes.size())) Fail("EncryptSessionKey", E_FAIL);
  return bytes;
}

SecretBytes Medium::DecryptSessionKey(LONG keyId, const Bytes& cryptogram) {
  Text hex(component_, HexOf(cryptogram.data(), cryptogram.size()), true);
  Text sessionKey(component_);
  // Marked before the call, so the string is wiped however the function ends, including when the
  // hex is refused below.
  sessionKey.MarkSecret();
  Check("DecryptSessionKey", medium_->DecryptSessionKey(keyId, hex.Get(), sessionKey.Out()));
  SecretBytes bytes(sessionKey.View().size() / 2);
  if (!BytesOfHex(sessionKey.View(), bytes.Data(), bytes.Size())) Fail("DecryptSessionKey", E_FAIL);
  return bytes;
}

void Medium::ImportPublicKey(LONG keyId, LONG keyNumber, LONG keyVersion,
                             const unsigned char* modulus, std::size_t modulusBytes) {
  Text hex(component_, HexOf(modulus, modulusBytes), true);
  Text noCertificate(component_, u"", true);
  Check("ImportPublicKey",
        medium_->ImportPublicKey(keyId, keyNumber, keyVersion, hex.Get(), 0, noCertificate.Get()));
}

void Medium::GeneratePrivateKey(LONG keyId) {
  Check("GeneratePrivateKey", medium_->GeneratePrivateKey(keyId));
}

void Medium::ActivateKey(LONG keyId) { Check("ActivateKey", medium_->ActivateKey(keyId)); }

void Medium::ChangePassphrase(const SecretUnits& passphrase) {
  Text secret(component_, passphrase.View(), true);
  secret.MarkSecret();
  Check("ChangePassphrase", medium_->ChangePassphrase(secret.Get()));
}

std::u16string HexOf(const unsigned char* bytes, std::size_t n) {
  // WriteHex fills a span and cannot grow it, so the string gets its full length first, two digits
  // per byte.
  std::u16string hex(2 * n, u'0');
  facts::WriteHex(std::span<const unsigned char>(bytes, n), std::span<char16_t>(hex));
  return hex;
}

// After false, out may already hold the leading bytes; the callers here throw and drop the buffer.
bool BytesOfHex(std::u16string_view hex, unsigned char* out, std::size_t n) noexcept {
  if (hex.size() != 2 * n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const int high = facts::HexDigitValue(hex[2 * i]);
    const int low = facts::HexDigitValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    // "4F" gives 4 << 4 | 15 = 0x4F.
    out[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return true;
}

SecretUnits PassphraseFromUtf8(std::string_view utf8) {
  // No more units than bytes; the buffer shrinks to what the text needs.
  SecretUnits units(utf8.size());
  std::size_t out = 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
  // The bounds test comes first, so a sequence cut off at the end of the text is never read past
  // it.
  const auto continuation = [&](std::size_t i) {
    return i < utf8.size() && (byte(i) & 0xC0) == 0x80;
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char lead = byte(i);
    // The default for ASCII and for any byte that fits no branch below: a lone 0xE4 becomes U+00E4
    // and only that byte is consumed.
    char32_t code = lead;
    std::size_t length = 1;
    // Leads 0xC0 and 0xC1 are left out because they could only encode values below 0x80. C3 A4
    // gives 3 << 6 | 0x24 = U+00E4.
    if (lead >= 0xC2 && lead < 0xE0 && continuation(i + 1)) {
      code = (lead & 0x1Fu) << 6 | (byte(i + 1) & 0x3Fu);
      length = 2;
    } else if (lead >= 0xE0 && lead < 0xF0 && continuation(i + 1) && continuation(i + 2)) {
      code = (lead & 0x0Fu) << 12 | (byte(i + 1) & 0x3Fu) << 6 | (byte(i + 2) & 0x3Fu);
      length = 3;
    } else if (lead >= 0xF0 && lead < 0xF5 && continuation(i + 1) && continuation(i + 2) &&
               continuation(i + 3)) {
      code = (lead & 0x07u) << 18 | (byte(i + 1) & 0x3Fu) << 12 | (byte(i + 2) & 0x3Fu) << 6 |
             (byte(i + 3) & 0x3Fu);
      length = 4;
    }
    if (code >= 0x10000) {  // a surrogate pair: four bytes gave two units
      code -= 0x10000;
      // F0 9F 98 80 decodes to U+1F600; less 0x10000 that is 0xF600, which splits into D83D and
      // DE00.
      units.Data()[out++] = static_cast<char16_t>(0xD800 + (code >> 10));
      units.Data()[out++] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      units.Data()[out++] = static_cast<char16_t>(code);
    }
    code = 0;
    i += length;
  }
  // C3 A4 filled one of two units; the view must not show the unused one.
  units.Shrink(out);
  return units;
}

}  // namespace vmzim::gwen
