/*
 * Classifies a failed component call in two steps: MessageIdOf turns the description into a
 * message id, then GwenErrorFor and SentenceFor look up that id together with the HRESULT. Both
 * search the message table first and the HRESULT table second, so a recognised message outranks
 * the system code. The tables are constant and no state is kept, so error code and sentence agree
 * when both functions get the same pair.
 */
#include "failure_codes.h"

#include <cstdio>

#include "facts/messages.h"
#include "gwen_api.h"

namespace vmzim::gwen {
namespace {

// These carry 0x8007 in the upper half, the mark of a Win32 error, and the system error number in
// the lower: kDiskFull ends in 0x70, which is error 112. The cast is needed because HRESULT is
// signed.
constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002u);
constexpr HRESULT kPathNotFound = static_cast<HRESULT>(0x80070003u);
constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT kNotReady = static_cast<HRESULT>(0x80070015u);
constexpr HRESULT kWriteFault = static_cast<HRESULT>(0x8007001Du);
constexpr HRESULT kReadFault = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT kSharingViolation = static_cast<HRESULT>(0x80070020u);
constexpr HRESULT kLockViolation = static_cast<HRESULT>(0x80070021u);
constexpr HRESULT kDiskFull = static_cast<HRESULT>(0x80070070u);

using facts::MessageId;

struct MessageMeaning {
  MessageId id;
  int gwenError;
  const char* sentence;
};
// An id without a row here is no error: the lookup then falls through to the HRESULT.
constexpr MessageMeaning kMessageMeanings[] = {
    {MessageId::NotAuthenticated, GWEN_ERROR_NOT_OPEN, "the key file is not open"},
    {MessageId::NoBankCipherKey, GWEN_ERROR_NO_KEY, "the key file holds no bank cipher key (150)"},
    {MessageId::NoUserCipherKey, GWEN_ERROR_NO_KEY, "the key file holds no user cipher key (134)"},
    {MessageId::NoUserSignatureKey, GWEN_ERROR_NO_KEY,
     "the key file holds no user signature key (129)"},
    {MessageId::NoBankSignatureKey, GWEN_ERROR_NO_KEY,
     "the key file holds no bank signature key (145)"},
    {MessageId::UnsupportedFile, GWEN_ERROR_NOT_SUPPORTED,
     "the file is no key file of a supported layout"},
    {MessageId::WrongPassphrase, GWEN_ERROR_BAD_PIN, "wrong passphrase for the key file"},
    {MessageId::ReadOnlyFormat, GWEN_ERROR_NOT_SUPPORTED,
     "the key file's layout cannot be changed (convert it with rdhtool)"},
    {MessageId::DamagedFile, GWEN_ERROR_BAD_DATA, "the key file is damaged"},
    {MessageId::MissingUserName, GWEN_ERROR_BAD_NAME,
     "the key file needs a user name (add ?UserName=NAME to the token name)"},
    {MessageId::FileNotFound, GWEN_ERROR_NOT_FOUND, "the key file was not found"},
};

struct HresultMeaning {
  HRESULT hr;
  int gwenError;
  const char* sentence;
};
constexpr HresultMeaning kHresultMeanings[] = {
    {kFileNotFound, GWEN_ERROR_NOT_FOUND, "the key file was not found"},
    {kPathNotFound, GWEN_ERROR_NOT_FOUND, "the key file's folder was not found"},
    {kAccessDenied, GWEN_ERROR_PERMISSIONS, "no access to the key file"},
    {kNotReady, GWEN_ERROR_REMOVED, "the key file has gone from its drive"},
    {kSharingViolation, GWEN_ERROR_LOCK, "another program holds the key file"},
    {kLockViolation, GWEN_ERROR_LOCK, "another program holds the key file"},
    {kReadFault, GWEN_ERROR_BAD_DATA, "the key file is shorter than its layout needs"},
    {kWriteFault, GWEN_ERROR_WRITE, "the key file could not be written"},
    {kDiskFull, GWEN_ERROR_WRITE, "the disk is full"},
    {E_NOTIMPL, GWEN_ERROR_NOT_SUPPORTED, "the component does not support this operation"},
    {E_INVALIDARG, GWEN_ERROR_INVALID, "the component refused an argument"},
    {E_OUTOFMEMORY, GWEN_ERROR_MEMORY_FULL, "out of memory"},
    {E_UNEXPECTED, GWEN_ERROR_INVALID, "the key is not in the state the operation needs"},
};

}  // namespace

// An unknown text gives 0, which leaves the decision to the HRESULT alone.
int MessageIdOf(std::u16string_view description) noexcept {
  const std::optional<MessageId> id = facts::MessageIdOfText(description);
  return id ? static_cast<int>(*id) : 0;
}

// The exact rows must be tried before the 0x8007 range test: E_INVALIDARG (0x80070057) and
// E_OUTOFMEMORY (0x8007000E) lie in that range too and would otherwise come out as GWEN_ERROR_IO.
int GwenErrorFor(HRESULT hr, int messageId) noexcept {
  for (const MessageMeaning& meaning : kMessageMeanings) {
    if (static_cast<int>(meaning.id) == messageId) return meaning.gwenError;
  }
  for (const HresultMeaning& meaning : kHresultMeanings) {
    if (meaning.hr == hr) return meaning.gwenError;
  }
  // Other system errors of a file operation.
  if ((static_cast<std::uint32_t>(hr) & 0xFFFF0000u) == 0x80070000u) return GWEN_ERROR_IO;
  // E_FAIL (0x80004005), which Medium raises for a malformed hex result, ends here unless a
  // message id matched.
  return GWEN_ERROR_GENERIC;
}

std::string SentenceFor(HRESULT hr, int messageId) {
  const char* sentence = nullptr;
  for (const MessageMeaning& meaning : kMessageMeanings) {
    if (static_cast<int>(meaning.id) == messageId) sentence = meaning.sentence;
  }
  // The null test keeps a sentence found by message id from being overwritten by the more general
  // one.
  for (const HresultMeaning& meaning : kHresultMeanings) {
    if (sentence == nullptr && meaning.hr == hr) sentence = meaning.sentence;
  }
  // "0x", eight digits and the terminator take 11 of the 16 characters.
  char code[16];
  std::snprintf(code, sizeof(code), "0x%08X", static_cast<unsigned>(hr));
  // The code is appended even to a known sentence, since several HRESULTs share one. With id 0,
  // 0x80070070 gives "the disk is full (0x80070070)".
  return std::string(sentence != nullptr ? sentence : "the component failed") + " (" + code + ")";
}

}  // namespace vmzim::gwen
