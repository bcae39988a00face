// The message table: German texts addressed by id, held in the ANSI code
// page (Windows-1252), and the English diagnostic texts.
#pragma once

namespace vmzim::support {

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

// The text of a message id in Windows-1252, or null when the table has none.
const char* MessageText(int id) noexcept;
inline const char* MessageText(MessageId id) noexcept { return MessageText(static_cast<int>(id)); }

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

}  // namespace vmzim::support
