// One medium of the component (a ZIMSecurityRDH object) as the token uses
// it: the interface methods with plain C++ arguments. A failed call throws
// MediumFailure with the HRESULT and the message id of its description.
// Strings cross as the component's units; hex arguments are upper-case
// text of bytes.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "component.h"
#include "secret_buffer.h"

namespace vmzim::gwen {

class MediumFailure : public std::exception {
 public:
  MediumFailure(std::string operation, HRESULT hr, int messageId)
      : operation_(std::move(operation)), hr_(hr), messageId_(messageId) {}
  const char* what() const noexcept override { return operation_.c_str(); }
  const std::string& Operation() const noexcept { return operation_; }
  HRESULT Hresult() const noexcept { return hr_; }
  int MessageId() const noexcept { return messageId_; }

 private:
  std::string operation_;
  HRESULT hr_;
  int messageId_;
};

using Bytes = std::vector<unsigned char>;

class Medium {
 public:
  explicit Medium(Component& component);
  ~Medium();
  Medium(const Medium&) = delete;
  Medium& operator=(const Medium&) = delete;

  void Authenticate(std::u16string_view securityMediaId, const SecretUnits& passphrase);
  std::u16string Parameter(std::u16string_view name);
  void PutParameter(std::u16string_view name, std::u16string_view value);
  std::u16string KeyAttribute(LONG keyId, LONG attributeId);
  Bytes SignMessageDigest(LONG keyId, const Bytes& digest);
  bool VerifySignature(LONG keyId, const Bytes& digest, const Bytes& signature);
  Bytes EncryptSessionKey(LONG keyId, const SecretBytes& sessionKey);
  SecretBytes DecryptSessionKey(LONG keyId, const Bytes& cryptogram);
  void ImportPublicKey(LONG keyId, LONG keyNumber, LONG keyVersion, const unsigned char* modulus,
                       std::size_t modulusBytes);
  void GeneratePrivateKey(LONG keyId);
  void ActivateKey(LONG keyId);
  void ChangePassphrase(const SecretUnits& passphrase);

 private:
  class Text;
  [[noreturn]] void Fail(const char* operation, HRESULT hr);
  void Check(const char* operation, HRESULT hr) {
    if (FAILED(hr)) Fail(operation, hr);
  }

  Component& component_;
  IZIMSecurity2* medium_ = nullptr;
};

// Upper-case hex text of bytes, as the component takes them; and the n
// bytes of hex text (false when it is not hex of exactly n bytes).
std::u16string HexOf(const unsigned char* bytes, std::size_t n);
bool BytesOfHex(std::u16string_view hex, unsigned char* out, std::size_t n) noexcept;

}  // namespace vmzim::gwen
