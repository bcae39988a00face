// The contexts and key infos of an open key file, read through the
// component's parameters and key attributes.
#include <memory>
#include <string>

#include "token.h"
#include "token_failure.h"

namespace vmzim::gwen {
namespace {

// The public exponent of every key the component holds: it generates keys
// with 65537, and a bank key is imported as a modulus alone.
constexpr std::uint8_t kPublicExponent[] = {0x01, 0x00, 0x01};
// An int, because Gwenhywfar takes the key size as one. It is also the exact number of modulus
// bytes that ReadKeyInfo expects.
constexpr int kKeyBytes = 96;

// The component's units of a value, one byte each, as UTF-8.
std::string Utf8Of(std::u16string_view units) {
  // Treats each unit as a Latin-1 character and looks at its low byte alone. 0xFC, for example,
  // becomes 0xC3 0xBC: 0xC0 | 0x03 and 0x80 | 0x3C. Values below 0x80 stay one byte.
  std::string text;
  for (const char16_t unit : units) {
    const auto byte = static_cast<unsigned char>(unit);
    if (byte < 0x80) {
      text += static_cast<char>(byte);
    } else {
      text += static_cast<char>(0xC0 | byte >> 6);
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

// Keeps one byte per unit where Utf8Of may make two. The contact names that look up signature
// counters are built from this form, so changing it would change those names.
std::string BytesOf(std::u16string_view units) {
  std::string bytes;
  for (const char16_t unit : units) bytes += static_cast<char>(unit & 0xFF);
  return bytes;
}

// Returns 0 for empty text and for text with anything but digits, a sign included.
LONG NumberOf(std::u16string_view text) {
  LONG value = 0;
  for (const char16_t unit : text) {
    // The limit is tested before multiplying: from 100000000 the largest result is 1000000009,
    // which still fits in 32 bits. Longer numbers give 0 instead of overflowing.
    if (unit < u'0' || unit > u'9' || value > 100000000) return 0;
    value = value * 10 + (unit - u'0');
  }
  return value;
}

// The user's keys can do both halves of their work, since the key file holds the private part. A
// bank key is public only, so it verifies or enciphers.
uint32_t ActionsOf(LONG keyId) {
  switch (keyId) {
    case vmzim::kUserSignatureKey:
      return GWEN_CRYPT_TOKEN_KEYFLAGS_CANSIGN | GWEN_CRYPT_TOKEN_KEYFLAGS_CANVERIFY;
    case vmzim::kUserCipherKey:
      return GWEN_CRYPT_TOKEN_KEYFLAGS_CANDECIPHER | GWEN_CRYPT_TOKEN_KEYFLAGS_CANENCIPHER;
    case vmzim::kBankSignatureKey:
      return GWEN_CRYPT_TOKEN_KEYFLAGS_CANVERIFY;
    default:
      return GWEN_CRYPT_TOKEN_KEYFLAGS_CANENCIPHER;
  }
}

const char* DescriptionOf(LONG keyId) {
  switch (keyId) {
    case vmzim::kUserSignatureKey:
      return "user signature key (129)";
    case vmzim::kUserCipherKey:
      return "user cipher key (134)";
    case vmzim::kBankSignatureKey:
      return "bank signature key (145)";
    // Any id not named above ends here, as in ActionsOf. A key added to kContextKeyIds needs its
    // own case in both functions, or it would be shown as the bank cipher key.
    default:
      return "bank cipher key (150)";
  }
}

// Gwenhywfar's key infos have no status field: the status is part of the
// description that gct-tool showkey prints.
const char* StatusName(LONG status) {
  switch (status) {
    case vmzim::KeyStatus::Active:
      return "active";
    case vmzim::KeyStatus::Inactive:
      return "inactive";
    case vmzim::KeyStatus::Empty:
      return "empty";
    default:
      return "status unknown";
  }
}

// Frees a key info that is still being filled when reading an attribute from the medium throws.
struct KeyInfoFree {
  void operator()(GWEN_CRYPT_TOKEN_KEYINFO* info) const noexcept {
    GWEN_Crypt_Token_KeyInfo_free(info);
  }
};
using KeyInfoOwner = std::unique_ptr<GWEN_CRYPT_TOKEN_KEYINFO, KeyInfoFree>;

// A new key info of the contact's key, as the medium reads it now.
GWEN_CRYPT_TOKEN_KEYINFO* ReadKeyInfo(Medium& medium, const TokenContact& contact, LONG keyId,
                                      LONG& status, const SignatureCounters& counters) {
  // The status goes straight to the caller's variable, which is the contact's keyStatus slot. The
  // caller must have selected the contact, as KeyAttribute is given only the key's id.
  status = NumberOf(medium.KeyAttribute(keyId, vmzim::kStatusAttribute));
  KeyInfoOwner owner(GWEN_Crypt_Token_KeyInfo_new(TokenKeyId(contact.id, keyId),
                                                  GWEN_Crypt_CryptAlgoId_Rsa, kKeyBytes));
  GWEN_CRYPT_TOKEN_KEYINFO* info = owner.get();
  const std::string description = std::string(DescriptionOf(keyId)) + ", " + StatusName(status);
  GWEN_Crypt_Token_KeyInfo_SetKeyDescr(info, description.c_str());
  uint32_t flags = GWEN_CRYPT_TOKEN_KEYFLAGS_HASACTIONFLAGS | ActionsOf(keyId);
  // An empty key gets neither modulus nor numbers, and the matching HAS flags stay off, so a host
  // can tell a missing value from a zero.
  if (status != vmzim::KeyStatus::Empty) {
    unsigned char modulus[kKeyBytes];
    // When the text does not convert to 96 bytes, the key info goes without modulus and exponent,
    // but still gets its number and version.
    if (BytesOfHex(medium.KeyAttribute(keyId, vmzim::kModulusAttribute), modulus, kKeyBytes)) {
      GWEN_Crypt_Token_KeyInfo_SetModulus(info, modulus, kKeyBytes);
      GWEN_Crypt_Token_KeyInfo_SetExponent(info, kPublicExponent, sizeof(kPublicExponent));
      flags |= GWEN_CRYPT_TOKEN_KEYFLAGS_HASMODULUS | GWEN_CRYPT_TOKEN_KEYFLAGS_HASEXPONENT;
    }
    GWEN_Crypt_Token_KeyInfo_SetKeyNumber(
        info, NumberOf(medium.KeyAttribute(keyId, vmzim::kKeyNumberAttribute)));
    GWEN_Crypt_Token_KeyInfo_SetKeyVersion(
        info, NumberOf(medium.KeyAttribute(keyId, vmzim::kKeyVersionAttribute)));
    flags |= GWEN_CRYPT_TOKEN_KEYFLAGS_HASKEYNUMBER | GWEN_CRYPT_TOKEN_KEYFLAGS_HASKEYVERSION;
  }
  // Set for an empty key as well, since the counter belongs to the contact's name and not to the
  // key.
  if (keyId == vmzim::kUserSignatureKey) {
    GWEN_Crypt_Token_KeyInfo_SetSignCounter(info, counters.Next(contact.name));
    flags |= GWEN_CRYPT_TOKEN_KEYFLAGS_HASSIGNCOUNTER;
  }
  GWEN_Crypt_Token_KeyInfo_SetFlags(info, flags);
  // The caller now owns the key info and keeps it in a TokenContact, whose destructor frees it.
  return owner.release();
}

// The context holds its own copy of these numbers, so this has to run again whenever the key infos
// change, as RefreshKey does.
void SetKeyNumbers(GWEN_CRYPT_TOKEN_CONTEXT* context, const GWEN_CRYPT_TOKEN_KEYINFO* sign,
                   const GWEN_CRYPT_TOKEN_KEYINFO* decipher) {
  GWEN_Crypt_Token_Context_SetSignKeyNum(context, GWEN_Crypt_Token_KeyInfo_GetKeyNumber(sign));
  GWEN_Crypt_Token_Context_SetSignKeyVer(context, GWEN_Crypt_Token_KeyInfo_GetKeyVersion(sign));
  GWEN_Crypt_Token_Context_SetDecipherKeyNum(context,
                                             GWEN_Crypt_Token_KeyInfo_GetKeyNumber(decipher));
  GWEN_Crypt_Token_Context_SetDecipherKeyVer(context,
                                             GWEN_Crypt_Token_KeyInfo_GetKeyVersion(decipher));
}

}  // namespace

// Null pointers are skipped: a contact that was moved from, or whose reading stopped halfway, has
// some.
TokenContact::~TokenContact() {
  if (context != nullptr) GWEN_Crypt_Token_Context_free(context);
  for (GWEN_CRYPT_TOKEN_KEYINFO* key : keys) {
    if (key != nullptr) GWEN_Crypt_Token_KeyInfo_free(key);
  }
}

// Takes over the Gwenhywfar objects and clears them in the source. Without that, both destructors
// would free the same objects when ReadContacts moves a contact into the vector or the vector
// grows.
TokenContact::TokenContact(TokenContact&& other) noexcept
    : id(other.id), name(std::move(other.name)), context(other.context) {
  other.context = nullptr;
  for (std::size_t i = 0; i < 4; ++i) {
    keys[i] = other.keys[i];
    keyStatus[i] = other.keyStatus[i];
    other.keys[i] = nullptr;
  }
}

// The selection stays in the medium until the next call, so any operation on a key has to select
// its contact first. The index goes in as decimal text, and digits are ASCII, so widening each
// char is exact.
void SelectContact(Medium& medium, std::uint32_t contextId) {
  std::u16string text;
  for (const char c : std::to_string(contextId)) text += static_cast<char16_t>(c);
  medium.PutParameter(u"ContactIndex", text);
}

std::vector<TokenContact> ReadContacts(Medium& medium, const SignatureCounters& counters) {
  const LONG capacity = NumberOf(medium.Parameter(u"ContactCapacity"));
  std::vector<TokenContact> contacts;
  // Each place of the key file gets a context, even one without a bank code or user id. That keeps
  // context N equal to contact N. A capacity that cannot be read as a number counts as 0 and gives
  // an empty list.
  for (LONG index = 1; index <= capacity; ++index) {
    TokenContact contact;
    contact.id = static_cast<std::uint32_t>(index);
    SelectContact(medium, contact.id);
    const std::u16string bankCode = medium.Parameter(u"BankCode");
    const std::u16string userId = medium.Parameter(u"UserID");
    // Has to be set before the keys are read, because ReadKeyInfo looks up the signature counter
    // by this name.
    contact.name = {BytesOf(bankCode), BytesOf(userId)};
    // The contact owns the context from here on, so a failure in any later read frees it along
    // with the key infos made so far.
    contact.context = GWEN_Crypt_Token_Context_new();
    GWEN_CRYPT_TOKEN_CONTEXT* context = contact.context;
    GWEN_Crypt_Token_Context_SetId(context, contact.id);
    GWEN_Crypt_Token_Context_SetServiceId(context, Utf8Of(bankCode).c_str());
    GWEN_Crypt_Token_Context_SetUserId(context, Utf8Of(userId).c_str());
    GWEN_Crypt_Token_Context_SetCustomerId(context,
                                           Utf8Of(medium.Parameter(u"CustomerID")).c_str());
    const std::u16string bankUserId = medium.Parameter(u"BankUserID");
    // An empty value leaves the field unset instead of storing an empty string; the address below
    // is treated the same way.
    if (!bankUserId.empty()) {
      GWEN_Crypt_Token_Context_SetPeerId(context, Utf8Of(bankUserId).c_str());
    }
    const std::u16string address = medium.Parameter(u"CommunicationsAddress");
    if (!address.empty()) {
      GWEN_Crypt_Token_Context_SetAddress(context, Utf8Of(address).c_str());
    }
    GWEN_Crypt_Token_Context_SetProtocolVersion(context, 1);  // RDH-1
    GWEN_Crypt_Token_Context_SetSignKeyId(context, TokenKeyId(contact.id, kUserSignatureKey));
    GWEN_Crypt_Token_Context_SetDecipherKeyId(context, TokenKeyId(contact.id, kUserCipherKey));
    GWEN_Crypt_Token_Context_SetVerifyKeyId(context, TokenKeyId(contact.id, kBankSignatureKey));
    GWEN_Crypt_Token_Context_SetEncipherKeyId(context, TokenKeyId(contact.id, kBankCipherKey));
    for (std::size_t slot = 0; slot < 4; ++slot) {
      contact.keys[slot] =
          ReadKeyInfo(medium, contact, kContextKeyIds[slot], contact.keyStatus[slot], counters);
    }
    // Slots 0 and 1 are the user's signature and cipher keys in kContextKeyIds; reordering that
    // array would mix up the numbers here.
    SetKeyNumbers(context, contact.keys[0], contact.keys[1]);
    contacts.push_back(std::move(contact));
  }
  return contacts;
}

void RefreshKey(Medium& medium, TokenContact& contact, std::size_t slot,
                const SignatureCounters& counters) {
  // Selects again itself, so that the result does not depend on what the caller did with the
  // medium before.
  SelectContact(medium, contact.id);
  GWEN_CRYPT_TOKEN_KEYINFO* info =
      ReadKeyInfo(medium, contact, kContextKeyIds[slot], contact.keyStatus[slot], counters);
  // The old info is freed only after the new one was read in full. If reading throws, the contact
  // keeps a valid pointer.
  GWEN_Crypt_Token_KeyInfo_free(contact.keys[slot]);
  contact.keys[slot] = info;
  // Runs for each slot, though only the user's two keys matter here; after a bank key import it
  // writes the same numbers again.
  SetKeyNumbers(contact.context, contact.keys[0], contact.keys[1]);
}

}  // namespace vmzim::gwen
