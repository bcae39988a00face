// The token's callbacks: each runs its body through Guarded, the one place
// where the plugin's failures become Gwenhywfar error codes and a line in
// the host's log.
#include "token.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "facts/media_identifier.h"
#include "failure_codes.h"
#include "token_failure.h"

namespace vmzim::gwen {
namespace {

// Sign accepts digests of exactly this length; anything else is refused before a counter is spent.
constexpr std::size_t kDigestBytes = 20;
// 96 bytes are the 768 bits of an RSA-768 modulus. Sign and Encipher use the same number as the
// least room the caller's buffer must offer. token_contexts.cpp has its own constant of this name,
// so the two must change together.
constexpr std::size_t kKeyBytes = 96;
constexpr std::size_t kSessionKeyBytes = 16;
// The longest passphrase the plugin asks for (the component keeps up to
// 256 characters; UTF-8 needs up to three bytes each).
constexpr unsigned kMaxPinBytes = 768;

// The plugin's state behind a Gwenhywfar token.
struct TokenState {
  // Null means the token is closed, and OpenOf relies on that. Open and Create set it, and Close
  // resets it.
  std::unique_ptr<OpenToken> open;
};

// The id is computed once and kept. NewToken attaches the state under this id and StateOf searches
// by it, so the string here and the one in NewToken have to stay the same.
uint32_t StateId() {
  static const uint32_t id = GWEN_Inherit_MakeId("VMZIM_GWEN_TOKEN");
  return id;
}

// Gwenhywfar calls this for the attached state when the token object is freed. A token that is
// still open loses its medium, contacts and counters with it.
void GWENHYWFAR_CB FreeState(void*, void* state) { delete static_cast<TokenState*>(state); }

// Finds the state that NewToken attached. It throws instead of returning null, so callers must run
// inside Guarded.
TokenState& StateOf(GWEN_CRYPT_TOKEN* ct) {
  auto* state = static_cast<TokenState*>(
      GWEN_Inherit_FindData(GWEN_CRYPT_TOKEN__INHERIT_GETLIST(ct), StateId(), 0));
  if (state == nullptr) throw TokenFailure(GWEN_ERROR_INTERNAL, "not a vmzimrdh token");
  return *state;
}

// Writes the same line twice: to the library's logger, and to the progress log of the GUI
// operation that gid names, where the user can see it.
void Log(uint32_t gid, GWEN_LOGGER_LEVEL level, const std::string& sentence) {
  const std::string line = std::string("vmzimrdh: ") + sentence;
  GWEN_Logger_Log(GWEN_LOGDOMAIN, level, line.c_str());
  GWEN_Gui_ProgressLog(gid, level, line.c_str());
}

// Runs body and answers its result, or the error code of what it threw.
template <typename Body>
int Guarded(uint32_t gid, Body&& body) noexcept {
  // The callbacks are called from C code, which no exception may cross. The handlers below turn
  // each one into a return code, and a body's own non-zero result passes through without a log
  // line.
  try {
    return body();
  } catch (const TokenFailure& failure) {
    Log(gid, GWEN_LoggerLevel_Error, failure.what());
    return failure.GwenError();
  } catch (const MediumFailure& failure) {
    // A medium's failure carries an HRESULT and a message id. The two together choose both the
    // sentence for the log and the Gwenhywfar code, so that the host sees the same cause in both.
    Log(gid, GWEN_LoggerLevel_Error,
        failure.Operation() + ": " + SentenceFor(failure.Hresult(), failure.MessageId()));
    return GwenErrorFor(failure.Hresult(), failure.MessageId());
  } catch (const std::bad_alloc&) {
    // Returns without a log line, because Log builds strings and would have to allocate again.
    return GWEN_ERROR_MEMORY_FULL;
  } catch (...) {
    return GWEN_ERROR_GENERIC;
  }
}

// The entry point for every callback that needs an opened key file. A closed token ends as
// GWEN_ERROR_NOT_OPEN here, so callers can use the reference without a check, but only until Close
// resets the state.
OpenToken& OpenOf(GWEN_CRYPT_TOKEN* ct) {
  TokenState& state = StateOf(ct);
  if (!state.open) throw TokenFailure(GWEN_ERROR_NOT_OPEN, "the token is not open");
  return *state.open;
}

// Searches by id and does not index the vector, so an id of 0 or one beyond the last contact ends
// as GWEN_ERROR_NOT_FOUND.
TokenContact& ContactOf(OpenToken& open, uint32_t contextId) {
  for (TokenContact& contact : open.contacts) {
    if (contact.id == contextId) return contact;
  }
  throw TokenFailure(GWEN_ERROR_NOT_FOUND, "no context " + std::to_string(contextId));
}

// The contact and the slot of its key infos for a token key id.
std::pair<TokenContact*, std::size_t> KeyOf(OpenToken& open, uint32_t keyId) {
  // The upper 16 bits are the context and the lower 16 the component's key id. For example 131217
  // is 2 << 16 | 145: contact 2, and 145 stands third in kContextKeyIds, so the slot is 2. The
  // returned pointer points into open.contacts.
  TokenContact& contact = ContactOf(open, keyId >> 16);
  for (std::size_t slot = 0; slot < 4; ++slot) {
    if (static_cast<uint32_t>(kContextKeyIds[slot]) == (keyId & 0xFFFF)) return {&contact, slot};
  }
  throw TokenFailure(GWEN_ERROR_NOT_FOUND, "no key " + std::to_string(keyId & 0xFFFF));
}

// Compares only the lower 16 bits, so the context is left for KeyOf to check. Callers run this
// first to name the operation in the error when the key exists but has the wrong purpose.
void RequireKey(uint32_t keyId, LONG wanted, const char* operation) {
  if ((keyId & 0xFFFF) != static_cast<uint32_t>(wanted)) {
    throw TokenFailure(GWEN_ERROR_INVALID, std::string(operation) + " needs key " +
                                               std::to_string(wanted) + ", not " +
                                               std::to_string(keyId & 0xFFFF));
  }
}

// Widens each byte to one unit without decoding UTF-8. The cast through unsigned char matters
// where char is signed: byte 0xC3 becomes 0x00C3, not 0xFFC3.
std::u16string Units(const std::string& bytes) {
  std::u16string units;
  for (const char c : bytes) units += static_cast<char16_t>(static_cast<unsigned char>(c));
  return units;
}

// The passphrase as the host gave it (UTF-8 from its own dialog or pin
// file), kept for the pin status that goes back to the host.
struct AskedPin {
  // Exactly the bytes the host delivered, without a terminator. It is empty when status is not 0.
  SecretBytes text;
  // The result of asking. Callers have to look at it before using the passphrase, and return it
  // unchanged, so that a cancelled dialog reaches the host as what it was.
  int status = 0;
  SecretUnits Passphrase() const {
    return PassphraseFromUtf8(
        std::string_view(reinterpret_cast<const char*>(text.Data()), text.Size()));
  }
};

// A new passphrase (flags with GWEN_GUI_INPUT_FLAGS_CONFIRM) is not empty;
// the one of an INI key file, which has none, may be.
AskedPin AskPin(GWEN_CRYPT_TOKEN* ct, uint32_t flags, uint32_t gid) {
  AskedPin pin;
  // One byte more than the maximum handed to the host, which leaves room for a terminator.
  pin.text = SecretBytes(kMaxPinBytes + 1);
  unsigned int length = 0;
  const unsigned minimum = (flags & GWEN_GUI_INPUT_FLAGS_CONFIRM) != 0 ? 1 : 0;
  pin.status = GWEN_Crypt_Token_GetPin(ct, GWEN_Crypt_PinType_Access, GWEN_Crypt_PinEncoding_Ascii,
                                       flags, pin.text.Data(), minimum, kMaxPinBytes, &length, gid);
  // Cuts the buffer to the text received. The length is capped at the maximum the host was told,
  // and a failed request leaves nothing, whatever was written to the buffer.
  pin.text.Shrink(pin.status == 0 ? std::min<std::size_t>(length, kMaxPinBytes) : 0);
  return pin;
}

// Tells the host whether the pin was right; Gwenhywfar forgets a bad one.
void ReportPin(GWEN_CRYPT_TOKEN* ct, const AskedPin& pin, bool good, uint32_t gid) {
  SecretBytes text(pin.text.Size() + 1);  // the status call reads a terminated string
  std::memcpy(text.Data(), pin.text.Data(), pin.text.Size());
  // The length passed is that of the text alone, without the extra byte.
  GWEN_Crypt_Token_SetPinStatus(ct, GWEN_Crypt_PinType_Access, GWEN_Crypt_PinEncoding_Ascii, 0,
                                text.Data(), static_cast<unsigned>(pin.text.Size()), good ? 1 : 0,
                                gid);
}

// Authenticates a medium on the token's key file and reads its contacts.
std::unique_ptr<OpenToken> OpenKeyFile(GWEN_CRYPT_TOKEN* ct, const AskedPin& pin, uint32_t gid) {
  // The full token name, query values included, goes to Authenticate, while the signature counters
  // below get only the file's path. Names that differ only in their query therefore share the same
  // counters.
  const std::string name = GWEN_Crypt_Token_GetTokenName(ct);
  auto token = std::make_unique<OpenToken>();
  OpenToken& open = *token;
  open.medium = std::make_unique<Medium>(Component::Loaded());
  try {
    open.medium->Authenticate(Units(name), pin.Passphrase());
  } catch (const MediumFailure& failure) {
    // Only a failure that maps to GWEN_ERROR_BAD_PIN is reported as a bad pin. After any other
    // one, the host is told nothing about the pin, since the passphrase may well be right.
    if (GwenErrorFor(failure.Hresult(), failure.MessageId()) == GWEN_ERROR_BAD_PIN) {
      ReportPin(ct, pin, false, gid);
    }
    // Rethrows the same failure, so that Guarded logs it and picks the code.
    throw;
  }
  // Authentication alone decides the pin status. If loading the counters or reading the contacts
  // fails later, the pin still counts as right.
  ReportPin(ct, pin, true, gid);
  open.counters.emplace(platform::SystemFiles(), KeyFilePathOf(name));
  // The counters have to be loaded before the contacts are read, because ReadContacts puts the
  // next counter into each user signature key's info.
  open.counters->Load();
  open.contacts = ReadContacts(*open.medium, *open.counters);
  return token;
}

int GWENHYWFAR_CB Open(GWEN_CRYPT_TOKEN* ct, int, uint32_t gid) {
  return Guarded(gid, [&] {
    TokenState& state = StateOf(ct);
    const AskedPin pin = AskPin(ct, 0, gid);
    if (pin.status != 0) return pin.status;
    // Assigned only after OpenKeyFile has finished. When it throws, the half-built OpenToken is
    // destroyed and state.open stays as it was.
    state.open = OpenKeyFile(ct, pin, gid);
    return 0;
  });
}

int GWENHYWFAR_CB Create(GWEN_CRYPT_TOKEN* ct, uint32_t gid) {
  return Guarded(gid, [&] {
    TokenState& state = StateOf(ct);
    const std::string name = GWEN_Crypt_Token_GetTokenName(ct);
    // A name with query values differs from its own path: for "a?b" the path is "a". This is
    // checked before the user is asked for a passphrase, and before any file is made.
    if (name != KeyFilePathOf(name)) {
      throw TokenFailure(GWEN_ERROR_BAD_NAME, "the name of a new key file cannot contain '?'");
    }
    const AskedPin pin = AskPin(ct, GWEN_GUI_INPUT_FLAGS_CONFIRM, gid);
    if (pin.status != 0) return pin.status;
    CreateNativeKeyFile(Component::Loaded(), name, pin.Passphrase());
    // Opens the new file with the passphrase just given, so a created token is already open when
    // this returns. A failure here comes after the file was made, and the file stays.
    state.open = OpenKeyFile(ct, pin, gid);
    return 0;
  });
}

int GWENHYWFAR_CB Close(GWEN_CRYPT_TOKEN* ct, int, uint32_t gid) {
  return Guarded(gid, [&] {
    // Every change is on the key file already; closing drops the medium,
    // which clears its key material.
    StateOf(ct).open.reset();
    return 0;
  });
}

int GWENHYWFAR_CB GetContextIdList(GWEN_CRYPT_TOKEN* ct, uint32_t* ids, uint32_t* count,
                                   uint32_t gid) {
  return Guarded(gid, [&] {
    OpenToken& open = OpenOf(ct);
    const auto needed = static_cast<uint32_t>(open.contacts.size());
    // A null array asks only for the number of ids, so a host can call once for the size and again
    // with a buffer.
    if (ids == nullptr) {
      *count = needed;
      return 0;
    }
    // The count is left unchanged when the array is too small.
    if (*count < needed) return GWEN_ERROR_BUFFER_OVERFLOW;
    *count = needed;
    for (const TokenContact& contact : open.contacts) *ids++ = contact.id;
    return 0;
  });
}

// The context returned still belongs to the token's contact, so the caller must not free it or use
// it after Close. A failure is logged and shows as null, because this signature has no room for an
// error code.
const GWEN_CRYPT_TOKEN_CONTEXT* GWENHYWFAR_CB GetContext(GWEN_CRYPT_TOKEN* ct, uint32_t id,
                                                         uint32_t gid) {
  const GWEN_CRYPT_TOKEN_CONTEXT* context = nullptr;
  Guarded(gid, [&] {
    context = ContactOf(OpenOf(ct), id).context;
    return 0;
  });
  return context;
}

int GWENHYWFAR_CB GetKeyIdList(GWEN_CRYPT_TOKEN* ct, uint32_t* ids, uint32_t* count, uint32_t gid) {
  return Guarded(gid, [&] {
    OpenToken& open = OpenOf(ct);
    // Four keys for each contact, also where a key is empty: two contacts give 8 ids. The order is
    // contact by contact, and within one that of kContextKeyIds.
    const auto needed = static_cast<uint32_t>(open.contacts.size() * 4);
    if (ids == nullptr) {
      *count = needed;
      return 0;
    }
    if (*count < needed) return GWEN_ERROR_BUFFER_OVERFLOW;
    *count = needed;
    for (const TokenContact& contact : open.contacts) {
      for (const LONG keyId : kContextKeyIds) *ids++ = TokenKeyId(contact.id, keyId);
    }
    return 0;
  });
}

// The key info stays the token's own. It is valid until Close, or until RefreshKey replaces it
// after GenerateKey or a bank key import, so a host that keeps it longer needs its own copy.
const GWEN_CRYPT_TOKEN_KEYINFO* GWENHYWFAR_CB GetKeyInfo(GWEN_CRYPT_TOKEN* ct, uint32_t id,
                                                         uint32_t, uint32_t gid) {
  const GWEN_CRYPT_TOKEN_KEYINFO* info = nullptr;
  Guarded(gid, [&] {
    const auto [contact, slot] = KeyOf(OpenOf(ct), id);
    info = contact->keys[slot];
    return 0;
  });
  return info;
}

// What a host may change in a key info: the signature counter (upwards
// only), and a bank key's public key, which the component imports. Key
// numbers and versions are the component's; a request for others is
// refused.
int GWENHYWFAR_CB SetKeyInfo(GWEN_CRYPT_TOKEN* ct, uint32_t id,
                             const GWEN_CRYPT_TOKEN_KEYINFO* wanted, uint32_t gid) {
  return Guarded(gid, [&] {
    OpenToken& open = OpenOf(ct);
    const auto [contact, slot] = KeyOf(open, id);
    const uint32_t flags = GWEN_Crypt_Token_KeyInfo_GetFlags(wanted);
    GWEN_CRYPT_TOKEN_KEYINFO* current = contact->keys[slot];
    const LONG keyId = kContextKeyIds[slot];
    const bool bankKey = keyId == kBankSignatureKey || keyId == kBankCipherKey;
    // The same key again (gct-tool passes back a whole key info) changes
    // nothing: an import would make an active bank key inactive.
    const auto sameKey = [&] {
      // Lengths are compared before the bytes, so memcmp never reads beyond the shorter modulus.
      // Two missing moduli count as equal. Number and version have to match too: the same modulus
      // under a new version is a different key.
      const uint32_t length = GWEN_Crypt_Token_KeyInfo_GetModulusLen(wanted);
      return length == GWEN_Crypt_Token_KeyInfo_GetModulusLen(current) &&
             (length == 0 ||
              std::memcmp(GWEN_Crypt_Token_KeyInfo_GetModulusData(wanted),
                          GWEN_Crypt_Token_KeyInfo_GetModulusData(current), length) == 0) &&
             GWEN_Crypt_Token_KeyInfo_GetKeyNumber(wanted) ==
                 GWEN_Crypt_Token_KeyInfo_GetKeyNumber(current) &&
             GWEN_Crypt_Token_KeyInfo_GetKeyVersion(wanted) ==
                 GWEN_Crypt_Token_KeyInfo_GetKeyVersion(current);
    };
    if (bankKey && (flags & GWEN_CRYPT_TOKEN_KEYFLAGS_HASMODULUS) != 0 && !sameKey()) {
      const uint8_t* exponent = GWEN_Crypt_Token_KeyInfo_GetExponentData(wanted);
      const uint32_t exponentLength = GWEN_Crypt_Token_KeyInfo_GetExponentLen(wanted);
      uint32_t value = 0;
      // Reads the exponent as a big-endian number, so leading zeros do no harm: 00 01 00 01 gives
      // 65537. The loop stops once value exceeds 24 bits, because another shift could push bits
      // out of the 32 and make a long exponent look like 65537.
      for (uint32_t i = 0; i < exponentLength && value <= 0xFFFFFF; ++i)
        value = value << 8 | exponent[i];
      if (exponentLength == 0 || value != 65537 ||
          GWEN_Crypt_Token_KeyInfo_GetModulusLen(wanted) != kKeyBytes) {
        throw TokenFailure(GWEN_ERROR_NOT_SUPPORTED,
                           "the component keeps RSA-768 bank keys with the exponent 65537 only");
      }
      // The import goes to whichever contact the medium has selected, so the selection has to come
      // first.
      SelectContact(*open.medium, contact->id);
      open.medium->ImportPublicKey(keyId, GWEN_Crypt_Token_KeyInfo_GetKeyNumber(wanted),
                                   GWEN_Crypt_Token_KeyInfo_GetKeyVersion(wanted),
                                   GWEN_Crypt_Token_KeyInfo_GetModulusData(wanted), kKeyBytes);
      // Reads number, version, modulus and status back from the medium, so the key info shows what
      // the component stored and not what was asked for. This frees the info that current points
      // to.
      RefreshKey(*open.medium, *contact, slot, *open.counters);
      return 0;
    }
    // A field counts only when its flag is set in the wanted info. A host that leaves number and
    // version unflagged is not refused for them.
    const auto differs = [&](uint32_t flag, uint32_t mine, uint32_t theirs) {
      return (flags & flag) != 0 && mine != theirs;
    };
    if (differs(GWEN_CRYPT_TOKEN_KEYFLAGS_HASKEYNUMBER,
                GWEN_Crypt_Token_KeyInfo_GetKeyNumber(current),
                GWEN_Crypt_Token_KeyInfo_GetKeyNumber(wanted)) ||
        differs(GWEN_CRYPT_TOKEN_KEYFLAGS_HASKEYVERSION,
                GWEN_Crypt_Token_KeyInfo_GetKeyVersion(current),
                GWEN_Crypt_Token_KeyInfo_GetKeyVersion(wanted))) {
      throw TokenFailure(GWEN_ERROR_NOT_SUPPORTED,
                         "the key file keeps its own key numbers and versions (a key change "
                         "with the next version is made with rdhtool renew)");
    }
    // Only the user signature key has a counter; the flag on another key is passed over without an
    // error.
    if (keyId == kUserSignatureKey && (flags & GWEN_CRYPT_TOKEN_KEYFLAGS_HASSIGNCOUNTER) != 0) {
      open.counters->Raise(contact->name, GWEN_Crypt_Token_KeyInfo_GetSignCounter(wanted));
      // Takes the value from the counters and not from the request. When the wanted counter is
      // lower than the one kept, the key info goes on showing the higher one.
      GWEN_Crypt_Token_KeyInfo_SetSignCounter(current, open.counters->Next(contact->name));
    }
    return 0;
  });
}

int GWENHYWFAR_CB Sign(GWEN_CRYPT_TOKEN* ct, uint32_t keyId, GWEN_CRYPT_PADDALGO* padding,
                       const uint8_t* in, uint32_t inLength, uint8_t* signature,
                       uint32_t* signatureLength, uint32_t* counter, uint32_t gid) {
  return Guarded(gid, [&] {
    OpenToken& open = OpenOf(ct);
    RequireKey(keyId, kUserSignatureKey, "signing");
    const auto [contact, slot] = KeyOf(open, keyId);
    const GWEN_CRYPT_PADDALGOID paddingId = GWEN_Crypt_PaddAlgo_GetId(padding);
    // Both ISO 9796-1 variants are accepted here. Which form of signature is made depends on the
    // token's mode further down, not on the variant.
    if ((paddingId != GWEN_Crypt_PaddAlgoId_Iso9796_1A4 &&
         paddingId != GWEN_Crypt_PaddAlgoId_Iso9796_1) ||
        inLength != kDigestBytes) {
      throw TokenFailure(GWEN_ERROR_NOT_SUPPORTED,
                         "the key file signs 20-byte digests with ISO 9796-1 (RDH-1) only");
    }
    // Checked before the counter is reserved, so a call with too small a buffer uses none up.
    if (*signatureLength < kKeyBytes) return GWEN_ERROR_BUFFER_OVERFLOW;
    // No counter goes for a signature that cannot be made.
    if (contact->keyStatus[slot] == vmzim::KeyStatus::Empty) {
      throw TokenFailure(GWEN_ERROR_NO_KEY, "the key file holds no user signature key (129)");
    }
    // Gwenhywfar's direct sign is the raw value s; without it, the lesser
    // of s and n - s.
    const bool direct = (GWEN_Crypt_Token_GetModes(ct) & GWEN_CRYPT_TOKEN_MODE_DIRECT_SIGN) != 0;
    // Set again for each signature, because the mode belongs to the token and the host can change
    // it between two calls.
    open.medium->PutParameter(u"SignatureMode", direct ? u"RSA" : u"ISO9796");
    SelectContact(*open.medium, contact->id);
    // The counter is stored as used before the signature exists.
    if (counter != nullptr) {
      *counter = open.counters->Reserve(contact->name);
      // Keeps the key info in step with the counters: it shows the one for the next signature,
      // while the caller gets the one reserved for this signature. If signing then fails, the
      // reserved number stays used and leaves a gap.
      GWEN_Crypt_Token_KeyInfo_SetSignCounter(contact->keys[slot],
                                              open.counters->Next(contact->name));
    }
    const Bytes made = open.medium->SignMessageDigest(kUserSignatureKey, Bytes(in, in + inLength));
    std::memcpy(signature, made.data(), made.size());
    *signatureLength = static_cast<uint32_t>(made.size());
    return 0;
  });
}

int GWENHYWFAR_CB Verify(GWEN_CRYPT_TOKEN* ct, uint32_t keyId, GWEN_CRYPT_PADDALGO*,
                         const uint8_t* in, uint32_t inLength, const uint8_t* signature,
                         uint32_t signatureLength, uint32_t, uint32_t gid) {
  return Guarded(gid, [&] {
    OpenToken& open = OpenOf(ct);
    RequireKey(keyId, kBankSignatureKey, "verifying");
    SelectContact(*open.medium, KeyOf(open, keyId).first->id);
    const bool good = open.medium->VerifySignature(kBankSignatureKey, Bytes(in, in + inLength),
                                                   Bytes(signature, signature + signatureLength));
    // A signature that does not match is an ordinary result, returned without a log line. Failures
    // of the medium itself are thrown and take Guarded's path.
    return good ? 0 : GWEN_ERROR_VERIFY;
  });
}

int GWENHYWFAR_CB Encipher(GWEN_CRYPT_TOKEN* ct, uint32_t keyId, GWEN_CRYPT_PADDALGO*,
                           const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* outLength,
                           uint32_t gid) {
  return Guarded(gid, [&] {
    OpenToken& open = OpenOf(ct);
    RequireKey(keyId, kBankCipherKey, "enciphering");
    // A session key, alone or already padded with zeros on the left.
    bool zeros = inLength >= kSessionKeyBytes;
    // Checks all bytes before the last 16. With 96 bytes of input that is 0 to 79; with 16 bytes
    // there are none. Adding to i instead of subtracting from inLength keeps the unsigned
    // arithmetic from wrapping.
    for (uint32_t i = 0; zeros && i + kSessionKeyBytes < inLength; ++i) zeros = in[i] == 0;
    if (!zeros || inLength > kKeyBytes) {
      throw TokenFailure(GWEN_ERROR_NOT_SUPPORTED,
                         "the key file enciphers 16-byte session keys only");
    }
    if (*outLength < kKeyBytes) return GWEN_ERROR_BUFFER_OVERFLOW;
    SecretBytes sessionKey(kSessionKeyBytes);
    // Takes the last 16 bytes, at offset 80 of a 96-byte block. The subtraction cannot wrap, since
    // shorter input was refused above.
    std::memcpy(sessionKey.Data(), in + inLength - kSessionKeyBytes, kSessionKeyBytes);
    SelectContact(*open.medium, KeyOf(open, keyId).first->id);
    const Bytes cryptogram = open.medium->EncryptSessionKey(kBankCipherKey, sessionKey);
    std::memcpy(out, cryptogram.data(), cryptogram.size());
    *outLength = static_cast<uint32_t>(cryptogram.size());
    return 0;
  });
}

int GWENHYWFAR_CB Decipher(GWEN_CRYPT_TOKEN* ct, uint32_t keyId, GWEN_CRYPT_PADDALGO*,
                           const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* outLength,
                           uint32_t gid) {
  return Guarded(gid, [&] {
    OpenToken& open = OpenOf(ct);
    RequireKey(keyId, kUserCipherKey, "deciphering");
    // The caller needs room for the 16-byte session key only, not for a whole block of 96 bytes.
    if (*outLength < kSessionKeyBytes) return GWEN_ERROR_BUFFER_OVERFLOW;
    SelectContact(*open.medium, KeyOf(open, keyId).first->id);
    // The session key: the last 16 bytes of the plain block.
    const SecretBytes sessionKey =
        open.medium->DecryptSessionKey(kUserCipherKey, Bytes(in, in + inLength));
    std::memcpy(out, sessionKey.Data(), sessionKey.Size());
    *outLength = static_cast<uint32_t>(sessionKey.Size());
    return 0;
  });
}

int GWENHYWFAR_CB GenerateKey(GWEN_CRYPT_TOKEN* ct, uint32_t keyId,
                              const GWEN_CRYPT_CRYPTALGO* algorithm, uint32_t gid) {
  return Guarded(gid, [&] {
    OpenToken& open = OpenOf(ct);
    const auto [contact, slot] = KeyOf(open, keyId);
    const LONG id = kContextKeyIds[slot];
    if (id != kUserSignatureKey && id != kUserCipherKey) {
      throw TokenFailure(GWEN_ERROR_NOT_SUPPORTED,
                         "only the user's keys 129 and 134 are generated");
    }
    // The chunk size of an RSA algorithm is its modulus length in bytes, so 96 asks for 768 bits.
    // Other sizes are refused rather than silently replaced by the one the key file can hold.
    if (GWEN_Crypt_CryptAlgo_GetId(algorithm) != GWEN_Crypt_CryptAlgoId_Rsa ||
        GWEN_Crypt_CryptAlgo_GetChunkSize(algorithm) != static_cast<int>(kKeyBytes)) {
      throw TokenFailure(GWEN_ERROR_NOT_SUPPORTED, "the key file holds RSA-768 keys (RDH-1) only");
    }
    // An active key is the one the bank knows: replacing it would lose it.
    if (contact->keyStatus[slot] == vmzim::KeyStatus::Active) {
      throw TokenFailure(GWEN_ERROR_NOT_SUPPORTED,
                         "the key " + std::to_string(id) +
                             " is active; a key change (new keys 142/143) is made with rdhtool "
                             "renew and activate");
    }
    SelectContact(*open.medium, contact->id);
    open.medium->GeneratePrivateKey(id);
    // Without this the key info would still show the old modulus and status, and Sign, which looks
    // at keyStatus, would go on treating a formerly empty key as empty.
    RefreshKey(*open.medium, *contact, slot, *open.counters);
    Log(gid, GWEN_LoggerLevel_Notice,
        "key " + std::to_string(id) +
            " generated; it stays inactive until rdhtool activate marks it (this plugin cannot "
            "activate keys)");
    return 0;
  });
}

int GWENHYWFAR_CB ChangePin(GWEN_CRYPT_TOKEN* ct, int, uint32_t gid) {
  return Guarded(gid, [&] {
    OpenToken& open = OpenOf(ct);
    // The confirm flag makes this a new passphrase, so it cannot be empty. The old one is not
    // asked for, because the open medium is already authenticated.
    const AskedPin pin = AskPin(ct, GWEN_GUI_INPUT_FLAGS_CONFIRM, gid);
    if (pin.status != 0) return pin.status;
    open.medium->ChangePassphrase(pin.Passphrase());
    return 0;
  });
}

}  // namespace

// Create uses this to detect query values, and OpenKeyFile to find the file that the signature
// counters belong to.
std::string KeyFilePathOf(const std::string& tokenName) {
  return std::string(facts::IdentifierPath(tokenName));
}

GWEN_CRYPT_TOKEN* NewToken(const char* tokenName) {
  GWEN_CRYPT_TOKEN* ct =
      GWEN_Crypt_Token_new(GWEN_Crypt_Token_Device_File, kTokenTypeName, tokenName);
  // Hands the new state to the token, which frees it through FreeState. The callbacks set below
  // depend on it: without it StateOf throws in each of them.
  GWEN_CRYPT_TOKEN__INHERIT_SETDATA(ct, "VMZIM_GWEN_TOKEN", StateId(), new TokenState, FreeState);
  GWEN_Crypt_Token_SetOpenFn(ct, Open);
  GWEN_Crypt_Token_SetCreateFn(ct, Create);
  GWEN_Crypt_Token_SetCloseFn(ct, Close);
  GWEN_Crypt_Token_SetGetContextIdListFn(ct, GetContextIdList);
  GWEN_Crypt_Token_SetGetContextFn(ct, GetContext);
  GWEN_Crypt_Token_SetGetKeyIdListFn(ct, GetKeyIdList);
  GWEN_Crypt_Token_SetGetKeyInfoFn(ct, GetKeyInfo);
  GWEN_Crypt_Token_SetSetKeyInfoFn(ct, SetKeyInfo);
  GWEN_Crypt_Token_SetSignFn(ct, Sign);
  GWEN_Crypt_Token_SetVerifyFn(ct, Verify);
  GWEN_Crypt_Token_SetEncipherFn(ct, Encipher);
  GWEN_Crypt_Token_SetDecipherFn(ct, Decipher);
  GWEN_Crypt_Token_SetGenerateKeyFn(ct, GenerateKey);
  GWEN_Crypt_Token_SetChangePinFn(ct, ChangePin);
  // GWEN_Crypt_Token_SetActivateKeyFn is declared but not exported by
  // libgwenhywfar: keys are activated with rdhtool activate.
  return ct;
}

}  // namespace vmzim::gwen
