// The message table: the German texts of the component's failures,
// addressed by id and held in Windows-1252, and the English diagnostic
// texts. The component raises them; a host such as rdhtool tells a failure
// by the id whose text it carries (MessageIdOfText), never by parts of the
// wording.
#pragma once
#include <optional>
#include <string_view>

namespace vmzim::facts {

enum class MessageId : int {
  NotAuthenticated = 1,
  ClassDescription = 2,
  NoBankCipherKey = 3,
  NoUserCipherKey = 4,
  NoUserSignatureKey = 5,
  NoBankSignatureKey = 6,
  UnsupportedFile = 9,
  WrongPassphrase = 10,
  ReadOnlyFormat = 11,
  DamagedFile = 12,
  MissingUserName = 13,
  FileNotFound = 14,
};

struct MessageEntry {
  int id;
  const char* text;  // Windows-1252
};

inline constexpr MessageEntry kMessages[] = {
#define VMZIM_MESSAGE(id, text) {id, text},
#include "facts/message_texts.inc"
#undef VMZIM_MESSAGE
};

// The text of a message id in Windows-1252, or null when the table has none.
constexpr const char* MessageText(int id) noexcept {
  for (const MessageEntry& entry : kMessages) {
    if (entry.id == id) return entry.text;
  }
  return nullptr;
}
constexpr const char* MessageText(MessageId id) noexcept {
  return MessageText(static_cast<int>(id));
}

// The message whose text is exactly description (UTF-16, as a host reads it
// from the error information: each Windows-1252 character of these texts is
// the same code point), trailing white space aside; nullopt for any other
// text.
inline std::optional<MessageId> MessageIdOfText(std::u16string_view description) noexcept {
  while (!description.empty() && (description.back() == u' ' || description.back() == u'\r' ||
                                  description.back() == u'\n')) {
    description.remove_suffix(1);
  }
  for (const MessageEntry& entry : kMessages) {
    const std::string_view text = entry.text;
    if (text.size() != description.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < text.size() && same; ++i) {
      same = description[i] == static_cast<char16_t>(static_cast<unsigned char>(text[i]));
    }
    if (same) return static_cast<MessageId>(entry.id);
  }
  return std::nullopt;
}

// The English texts of the argument checks, which carry no message id.
namespace diagnostic {
inline constexpr const char* kSessionKeyLength =
    "EncryptSessionKey: The length of the HexSessionKey is wrong!";
inline constexpr const char* kSignDigestLength =
    "SignMessageDigest: The length of the HexMessageDigest is wrong!";
inline constexpr const char* kVerifyDigestLength =
    "VerifySignature: The length of the HexMessageDigest is wrong!";
inline constexpr const char* kVerifySignature =
    "VerifySignature: The HexSignature seems to be wrong!";
}  // namespace diagnostic

}  // namespace vmzim::facts
