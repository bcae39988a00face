// SecurityMedium: one security medium as the host sees it, in plain C++.
// Each operation is one interface method: strings come in as WideString
// (null and empty kept apart, as the host passed them), key ids as KeyId,
// results are return values, and a failure is a thrown vmCOM exception. The
// COM object turns both into the method's HRESULT, out-parameters and rich
// error information.
//
// A medium is either not authenticated (no key file) or authenticated, with
// the loaded key-file object that it alone owns; only Authenticate and
// destruction leave the authenticated state. Every operation but the
// parameters and Authenticate fails with Error(E_UNEXPECTED,
// NotAuthenticated) on a medium that is not authenticated, before it looks
// at its arguments.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "keyfile/key_file.h"
#include "keyfile/standard_key_file.h"
#include "platform/environment.h"
#include "support/secret_buffer.h"
#include "support/wide_string.h"

namespace vmzim::medium {

class SecurityMedium {
 public:
  // The medium reaches the machine through env only: its key files, the
  // copy to a native file, key generation and the private operations.
  explicit SecurityMedium(platform::Environment env);
  ~SecurityMedium();
  SecurityMedium(const SecurityMedium&) = delete;
  SecurityMedium& operator=(const SecurityMedium&) = delete;

  void PutParameter(const support::WideString& name, const support::WideString& value);
  support::WideString GetParameter(const support::WideString& name);
  void Authenticate(const support::WideString& securityMediaId,
                    const support::WideString& passphrase);
  support::WideString EncryptSessionKey(KeyId keyId, const support::WideString& hexSessionKey);
  support::WideString DecryptSessionKey(KeyId keyId, const support::WideString& hexCryptogram);
  support::WideString SignMessageDigest(KeyId keyId, const support::WideString& hexMessageDigest);
  // True when the signature verifies; a signature that does not is an
  // answer, not a failure.
  bool VerifySignature(KeyId keyId, const support::WideString& hexMessageDigest,
                       const support::WideString& hexSignature);
  void ImportPublicKey(KeyId keyId, std::int32_t keyNumber, std::int32_t keyVersion,
                       const support::WideString& hexPublicModulus, std::int32_t certificateType,
                       const support::WideString& hexCertificate);
  support::WideString KeyAttribute(KeyId keyId, KeyAttributeId attributeId);
  void GeneratePrivateKey(KeyId keyId);
  void ActivateKey(KeyId keyId);
  void ChangePassphrase(const support::WideString& newPassphrase);
  void EraseKey(KeyId keyId);
  void DeactivateKey(KeyId keyId);

 private:
  // The key file of an authenticated medium; Error(E_UNEXPECTED,
  // NotAuthenticated) otherwise.
  keyfile::KeyFile& AuthenticatedKeyFile();
  // The key file, authenticated or not; E_UNEXPECTED (no message) when none
  // is open.
  keyfile::KeyFile& OpenKeyFile();

  // Authenticate's last step: opens the file exclusively, detects its layout and loads it; on
  // success keyFile_ holds the loaded object, on failure nothing is left open.
  void LoadKeyFile(const std::string& path, const support::WideString& passphrase);

  // Copies the current contact into a new native key file at the path and
  // makes it the medium's key file.
  void SaveAsNativeKeyFile(const support::WideString& identifier);
  // Writing "StandardMediaID": every contact into a new standard key file.
  void SaveAsStandardKeyFile(const support::WideString& identifier);

  platform::Environment env_;
  support::WideString signatureMode_;
  support::WideString userName_;
  support::WideString securityMediaId_;
  std::int32_t queryContactIndex_ = 0;
  std::unique_ptr<keyfile::KeyFile> keyFile_;
  // The passphrase that opens the key file now, as its bytes (one per
  // character), for the keys of a standard copy: their derivation (PBKDF2
  // under a fresh salt) runs only when a copy is asked for. Pool memory,
  // wiped when Authenticate starts, when the passphrase changes and when the
  // medium is destroyed; empty while no key file is open.
  support::SecretBuffer standardCopyPassphrase_;
};

}  // namespace vmzim::medium
