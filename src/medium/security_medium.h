// SecurityMedium: one security medium as the host sees it. Each operation is
// one interface method: it takes the host's strings (BSTR, borrowed) and
// 32-bit integers, returns an HRESULT and leaves rich error information for
// the calling thread (GuardMethod). Out-parameters are cleared first (a null
// out-pointer gives E_POINTER); out-strings are new BSTRs the caller owns.
//
// A medium is either not authenticated (no key file) or authenticated, with
// the loaded key-file object that it alone owns; only Authenticate and
// destruction leave the authenticated state. Every operation but Parameter
// and Authenticate fails with Error(E_UNEXPECTED, NotAuthenticated) on a
// medium that is not authenticated, before it looks at its arguments.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "keyfile/key_file.h"
#include "platform/com_types.h"
#include "support/wide_string.h"

class SecurityMedium {
 public:
  SecurityMedium();
  ~SecurityMedium();
  SecurityMedium(const SecurityMedium&) = delete;
  SecurityMedium& operator=(const SecurityMedium&) = delete;

  HRESULT PutParameter(BSTR sName, BSTR value) noexcept;
  HRESULT GetParameter(BSTR sName, BSTR* ps) noexcept;
  HRESULT Authenticate(BSTR sSecurityMediaID, BSTR sPassphrase) noexcept;
  HRESULT EncryptSessionKey(LONG nKeyID, BSTR sHexSessionKey, BSTR* psHexCryptogram) noexcept;
  HRESULT DecryptSessionKey(LONG nKeyID, BSTR sHexCryptogram, BSTR* psHexSessionKey) noexcept;
  HRESULT SignMessageDigest(LONG nKeyID, BSTR sHexMessageDigest, BSTR* psHexSignature) noexcept;
  HRESULT VerifySignature(LONG nKeyID, BSTR sHexMessageDigest, BSTR sHexSignature,
                          VARIANT_BOOL* pfGood) noexcept;
  HRESULT ImportPublicKey(LONG nKeyID, LONG nKeyNumber, LONG nKeyVersion, BSTR sHexPublicModulus,
                          LONG nCertificateType, BSTR sHexCertificate) noexcept;
  HRESULT KeyAttribute(LONG nKeyID, LONG nKeyAttributeID, BSTR* ps) noexcept;
  HRESULT GeneratePrivateKey(LONG nKeyID) noexcept;
  HRESULT ActivateKey(LONG nKeyID) noexcept;
  HRESULT ChangePassphrase(BSTR sNewPassphrase) noexcept;
  HRESULT EraseKey(LONG nKeyID) noexcept;
  HRESULT DeactivateKey(LONG nKeyID) noexcept;

 private:
  // The key file of an authenticated medium; Error(E_UNEXPECTED,
  // NotAuthenticated) otherwise.
  KeyFile& AuthenticatedKeyFile();
  // The key file, authenticated or not; E_UNEXPECTED (no message) when none
  // is open.
  KeyFile& OpenKeyFile();

  // Authenticate's steps; see authenticate.cpp for what each outcome leaves.
  void BindToKeyFile(const WideString& identifier, const WideString& passphrase);
  // Opens the file exclusively, detects its layout and loads it; on success
  // keyFile_ holds the loaded object, on failure nothing is left open.
  void LoadKeyFile(const std::string& path, const WideString& passphrase);

  WideString ReadParameter(std::u16string_view name);
  void WriteParameter(std::u16string_view name, const WideString& value);
  // Copies the current contact into a new native key file at the path and
  // makes it the medium's key file.
  void SaveAsNativeKeyFile(const WideString& identifier);

  bool authenticated_ = false;
  WideString signatureMode_;
  WideString userName_;
  WideString securityMediaId_;
  std::int32_t queryContactIndex_ = 0;
  std::unique_ptr<KeyFile> keyFile_;
};
