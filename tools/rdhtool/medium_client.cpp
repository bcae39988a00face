/*
 * Wraps the component's medium interface in C++ calls. A typical method converts its arguments to
 * BSTRs held by Text objects, makes the call, turns a failing HRESULT into a ComponentFailure
 * carrying the component's error description, and returns a copy of the answer. The strings last
 * for one call only, so no caller ever holds or frees a BSTR.
 */
#include "medium_client.h"

#include <cstdlib>

#include "facts/media_identifier.h"
#include "platform/secure_memory.h"
#include "failure.h"
#include "text_codec.h"

namespace rdhtool {

// Owns one BSTR and frees it through the component that made it. Copying is deleted because two
// owners would free the same string twice. Built without text it holds null, ready to receive an
// answer or to be passed as an absent argument.
class MediumClient::Text {
 public:
  explicit Text(Component& component) : component_(component) {}
  Text(Component& component, std::u16string_view units, bool secret = false)
      : component_(component), text_(component.AllocString(units)), secret_(secret) {}
  ~Text() {
    // The wipe must come before the string is freed. The view counts characters and the wipe takes
    // bytes, hence the factor: eight characters of two bytes are 16 bytes.
    if (secret_ && text_ != nullptr)
      vmzim::platform::SecureWipe(text_, component_.View(text_).size() * sizeof(OLECHAR));
    component_.FreeString(text_);
  }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  BSTR Get() const noexcept { return text_; }
  // The callee overwrites the pointer without freeing what was there, so this is for an object
  // built without text, and for one call.
  BSTR* Out() noexcept { return &text_; }
  // Returns a copy, because the BSTR goes when this object does at the end of the calling method.
  std::u16string Units() const { return std::u16string(component_.View(text_)); }
  // Hex answers are ASCII.
  std::string Ascii() const { return Utf16ToUtf8(component_.View(text_)); }

 private:
  Component& component_;
  BSTR text_ = nullptr;
  bool secret_ = false;
};

MediumClient::MediumClient(Component& component)
    : component_(component), medium_(component.CreateMedium()) {}

// Gives back the reference obtained from CreateMedium in the constructor.
MediumClient::~MediumClient() { medium_->Release(); }

void MediumClient::Fail(std::string operation, HRESULT hr) {
  // The description is fetched while the exception is being built, before unwinding destroys the
  // Text objects of the failed call.
  throw ComponentFailure(std::move(operation), hr, component_.TakeErrorDescription());
}

void MediumClient::Check(HRESULT hr, const char* method) {
  // FAILED is true only for error codes, so a success code other than S_OK passes.
  if (FAILED(hr)) Fail(method, hr);
}

void MediumClient::Check(HRESULT hr, const char* method, LONG keyId) {
  // The id goes into the operation's name, for example "ActivateKey(134)", so the message tells
  // which key was meant.
  if (FAILED(hr)) Fail(std::string(method) + "(" + std::to_string(keyId) + ")", hr);
}

void MediumClient::Authenticate(std::string_view mediaId, const SecretText& passphrase) {
  const Text id(component_, BytesToUnits(mediaId));
  const Text secret(component_, passphrase.View(), true);
  const HRESULT hr = medium_->Authenticate(id.Get(), secret.Get());
  // Does not use Check, because this failure also carries the path taken from the media
  // identifier, to name the file concerned.
  if (FAILED(hr)) {
    throw ComponentFailure("Authenticate", hr, component_.TakeErrorDescription(),
                           std::string(vmzim::facts::IdentifierPath(mediaId)));
  }
}

std::u16string MediumClient::GetParameter(std::u16string_view name) {
  const Text nameText(component_, name);
  Text value(component_);
  const HRESULT hr = medium_->get_Parameter(nameText.Get(), value.Out());
  if (FAILED(hr)) Fail("Parameter(" + Utf16ToUtf8(name) + ")", hr);
  return value.Units();
}

void MediumClient::PutParameter(std::u16string_view name, std::u16string_view value) {
  const Text nameText(component_, name);
  const Text valueText(component_, value);
  const HRESULT hr = medium_->put_Parameter(nameText.Get(), valueText.Get());
  // The trailing "=" tells a failed write, "Parameter(Status) =", from a failed read,
  // "Parameter(Status)".
  if (FAILED(hr)) Fail("Parameter(" + Utf16ToUtf8(name) + ") =", hr);
}

std::u16string MediumClient::KeyAttribute(LONG keyId, LONG attributeId) {
  Text value(component_);
  const HRESULT hr = medium_->get_KeyAttribute(keyId, attributeId, value.Out());
  if (FAILED(hr)) {
    Fail("KeyAttribute(" + std::to_string(keyId) + ", " + std::to_string(attributeId) + ")", hr);
  }
  return value.Units();
}

// Makes four separate calls, one for each attribute. If one of them fails it throws, so a partly
// filled KeyInfo is never returned.
KeyInfo MediumClient::ReadKey(LONG keyId) {
  const auto number = [&](LONG attributeId) {
    // The converted string is a temporary that lives until the end of this statement, long enough
    // for strtol. Text that does not begin with a number, or is empty, gives 0.
    return std::strtol(Utf16ToUtf8(KeyAttribute(keyId, attributeId)).c_str(), nullptr, 10);
  };
  KeyInfo key;
  key.keyId = keyId;
  key.status = number(vmzim::kStatusAttribute);
  key.number = number(vmzim::kKeyNumberAttribute);
  key.version = number(vmzim::kKeyVersionAttribute);
  key.modulusHex = Utf16ToUtf8(KeyAttribute(keyId, vmzim::kModulusAttribute));
  return key;
}

void MediumClient::ImportPublicKey(LONG keyId, LONG number, LONG version,
                                   std::string_view modulusHex) {
  const Text modulus(component_, BytesToUnits(modulusHex));
  // Holds no string, so the call receives a null BSTR for the certificate.
  const Text certificate(component_);
  Check(medium_->ImportPublicKey(keyId, number, version, modulus.Get(), 0, certificate.Get()),
        "ImportPublicKey", keyId);
}

void MediumClient::GeneratePrivateKey(LONG keyId) {
  Check(medium_->GeneratePrivateKey(keyId), "GeneratePrivateKey", keyId);
}

void MediumClient::ActivateKey(LONG keyId) {
  Check(medium_->ActivateKey(keyId), "ActivateKey", keyId);
}

void MediumClient::DeactivateKey(LONG keyId) {
  Check(medium_->DeactivateKey(keyId), "DeactivateKey", keyId);
}

void MediumClient::EraseKey(LONG keyId) { Check(medium_->EraseKey(keyId), "EraseKey", keyId); }

void MediumClient::ChangePassphrase(const SecretText& newPassphrase) {
  const Text secret(component_, newPassphrase.View(), true);
  Check(medium_->ChangePassphrase(secret.Get()), "ChangePassphrase");
}

std::string MediumClient::EncryptSessionKey(LONG keyId, std::string_view sessionKeyHex) {
  // The session key is marked secret, so its BSTR is wiped when the method ends, also when Check
  // throws.
  const Text input(component_, BytesToUnits(sessionKeyHex), true);
  Text output(component_);
  Check(medium_->EncryptSessionKey(keyId, input.Get(), output.Out()), "EncryptSessionKey", keyId);
  return output.Ascii();
}

std::string MediumClient::DecryptSessionKey(LONG keyId, std::string_view cryptogramHex) {
  const Text input(component_, BytesToUnits(cryptogramHex));
  Text output(component_);
  Check(medium_->DecryptSessionKey(keyId, input.Get(), output.Out()), "DecryptSessionKey", keyId);
  return output.Ascii();
}

std::string MediumClient::SignMessageDigest(LONG keyId, std::string_view digestHex) {
  const Text input(component_, BytesToUnits(digestHex));
  Text output(component_);
  Check(medium_->SignMessageDigest(keyId, input.Get(), output.Out()), "SignMessageDigest", keyId);
  return output.Ascii();
}

bool MediumClient::VerifySignature(LONG keyId, std::string_view digestHex,
                                   std::string_view signatureHex) {
  const Text digest(component_, BytesToUnits(digestHex));
  const Text signature(component_, BytesToUnits(signatureHex));
  VARIANT_BOOL good = VARIANT_FALSE;
  Check(medium_->VerifySignature(keyId, digest.Get(), signature.Get(), &good), "VerifySignature",
        keyId);
  // Failure and verdict are separate: a failing call has thrown by now, and false means that the
  // call succeeded without confirming the signature. VARIANT_TRUE is -1, so the comparison is with
  // VARIANT_FALSE rather than with 1.
  return good != VARIANT_FALSE;
}

}  // namespace rdhtool
