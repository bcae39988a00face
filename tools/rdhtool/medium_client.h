// One ZIMSecurityRDH object as the tool uses it: each interface method as a
// C++ call that returns its answer and throws ComponentFailure, carrying the
// method, the HRESULT and the component's description, when it fails.
#pragma once
#include <string>
#include <string_view>

#include "component_loader.h"
#include "secret_text.h"
#include "vmzimrdh.h"

namespace rdhtool {

// What KeyAttribute tells about one key.
struct KeyInfo {
  LONG keyId = 0;
  long status = 0;
  long number = 0;
  long version = 0;
  std::string modulusHex;  // 192 upper-case hex digits
};

class MediumClient {
 public:
  // Creates a new object of the component; throws ComponentFailure.
  explicit MediumClient(Component& component);
  ~MediumClient();
  MediumClient(const MediumClient&) = delete;
  MediumClient& operator=(const MediumClient&) = delete;

  // mediaId is the identifier as given on the command line (its bytes reach
  // the component unit for unit, see BytesToUnits).
  void Authenticate(std::string_view mediaId, const SecretText& passphrase);

  // Null answers come back empty.
  std::u16string GetParameter(std::u16string_view name);
  void PutParameter(std::u16string_view name, std::u16string_view value);

  std::u16string KeyAttribute(LONG keyId, LONG attributeId);
  KeyInfo ReadKey(LONG keyId);

  void ImportPublicKey(LONG keyId, LONG number, LONG version, std::string_view modulusHex);
  void GeneratePrivateKey(LONG keyId);
  void ActivateKey(LONG keyId);
  void DeactivateKey(LONG keyId);
  void EraseKey(LONG keyId);
  void ChangePassphrase(const SecretText& newPassphrase);

  std::string EncryptSessionKey(LONG keyId, std::string_view sessionKeyHex);
  std::string DecryptSessionKey(LONG keyId, std::string_view cryptogramHex);
  std::string SignMessageDigest(LONG keyId, std::string_view digestHex);
  bool VerifySignature(LONG keyId, std::string_view digestHex, std::string_view signatureHex);

 private:
  // An owned BSTR; Wiped ones are overwritten before they are freed.
  class Text;

  [[noreturn]] void Fail(std::string operation, HRESULT hr);
  void Check(HRESULT hr, const char* method);
  void Check(HRESULT hr, const char* method, LONG keyId);

  Component& component_;
  IZIMSecurity2* medium_;
};

}  // namespace rdhtool
