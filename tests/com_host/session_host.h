// One security session, driven the same way through three bindings: the
// IZIMSecurity2 vtable, IZIMSecurity3's own slots, and late binding
// through IDispatch.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "component_host.h"

class Session {
 public:
  virtual ~Session() = default;
  virtual HRESULT PutParameter(std::u16string_view name, std::u16string_view value) = 0;
  virtual HRESULT GetParameter(std::u16string_view name, std::u16string& value) = 0;
  virtual HRESULT Authenticate(std::u16string_view id, std::u16string_view passphrase) = 0;
  virtual HRESULT EncryptSessionKey(LONG key, std::u16string_view sessionKey,
                                    std::u16string& cryptogram) = 0;
  virtual HRESULT DecryptSessionKey(LONG key, std::u16string_view cryptogram,
                                    std::u16string& sessionKey) = 0;
  virtual HRESULT SignMessageDigest(LONG key, std::u16string_view digest,
                                    std::u16string& signature) = 0;
  virtual HRESULT VerifySignature(LONG key, std::u16string_view digest,
                                  std::u16string_view signature, bool& good) = 0;
  // Four arguments: the certificate type and text are left to their defaults.
  virtual HRESULT ImportPublicKey(LONG key, LONG number, LONG version,
                                  std::u16string_view modulus) = 0;
  virtual HRESULT KeyAttribute(LONG key, LONG attribute, std::u16string& value) = 0;
  virtual HRESULT GeneratePrivateKey(LONG key) = 0;
  virtual HRESULT ActivateKey(LONG key) = 0;
  virtual HRESULT ChangePassphrase(std::u16string_view passphrase) = 0;
  virtual HRESULT EraseKey(LONG key) = 0;
  virtual HRESULT DeactivateKey(LONG key) = 0;
  // What the host learns about the last call's failure: the thread's error
  // information, or for a late-bound call the exception it returned.
  virtual ThreadError LastFailure() = 0;
};

// A new object reached through IZIMSecurity2, IZIMSecurity3 or IDispatch.
std::unique_ptr<Session> Security2Session();
std::unique_ptr<Session> Security3Session();
std::unique_ptr<Session> DispatchSession();
