// The crypt token of one key file: the Gwenhywfar token object with the
// plugin's callbacks, and the state behind them while it is open (the
// component's medium, one context per contact with its key infos, the
// signature counters).
//
// Ids: context N (from 1) is the key file's contact N; the key id of a key
// is N << 16 | the component's key id (129 user signature key, 134 user
// cipher key, 145 bank signature key, 150 bank cipher key).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gwen_api.h"
#include "medium.h"
#include "signature_counter.h"

namespace vmzim::gwen {

inline constexpr char kTokenTypeName[] = "vmzimrdh";

// The key ids of a contact that a context names, in the order of key infos.
inline constexpr LONG kContextKeyIds[] = {vmzim::kUserSignatureKey, vmzim::kUserCipherKey,
                                          vmzim::kBankSignatureKey, vmzim::kBankCipherKey};

constexpr std::uint32_t TokenKeyId(std::uint32_t contextId, LONG keyId) noexcept {
  return contextId << 16 | static_cast<std::uint32_t>(keyId);
}

// A contact of the open key file as Gwenhywfar sees it; owns its objects.
struct TokenContact {
  TokenContact() = default;
  ~TokenContact();
  TokenContact(TokenContact&& other) noexcept;
  TokenContact& operator=(TokenContact&&) = delete;
  TokenContact(const TokenContact&) = delete;

  std::uint32_t id = 0;
  ContactName name;
  GWEN_CRYPT_TOKEN_CONTEXT* context = nullptr;
  GWEN_CRYPT_TOKEN_KEYINFO* keys[4] = {};
  LONG keyStatus[4] = {};
};

// Everything the token holds while open.
struct OpenToken {
  std::unique_ptr<Medium> medium;
  std::vector<TokenContact> contacts;
  std::optional<SignatureCounters> counters;
};

// Makes the Gwenhywfar token for the token name (a key file's path,
// optionally with the component's query values).
GWEN_CRYPT_TOKEN* NewToken(const char* tokenName);

// The key file's path of a token name: the name without its query values.
std::string KeyFilePathOf(const std::string& tokenName);

// Reads the contacts of the authenticated medium with their keys and the
// signature counters (token_contexts.cpp).
std::vector<TokenContact> ReadContacts(Medium& medium, const SignatureCounters& counters);
// Reads one key of a contact again into its key info, after a change.
void RefreshKey(Medium& medium, TokenContact& contact, std::size_t slot,
                const SignatureCounters& counters);
// Selects the contact for the medium's next operations.
void SelectContact(Medium& medium, std::uint32_t contextId);

// Makes a new native key file at path, protected by passphrase, the way the
// component makes one (token_create.cpp); leaves nothing at path when it
// fails.
void CreateNativeKeyFile(Component& component, const std::string& path,
                         const SecretUnits& passphrase);

}  // namespace vmzim::gwen
