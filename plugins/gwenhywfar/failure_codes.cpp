#include "failure_codes.h"

#include <cstdio>

#include "gwen_api.h"

namespace vmzim::gwen {
namespace {

// The component's message table (one source for the component and its
// clients; the build copies it beside the plugin's sources).
struct MessageText {
  int id;
  std::string_view text;  // Windows-1252; these texts use only its Latin-1 part
};
constexpr MessageText kMessageTexts[] = {
#define VMZIM_MESSAGE(id, text) {id, text},
#include "message_texts.inc"
#undef VMZIM_MESSAGE
};

// The component widens its Latin-1 texts unit by unit.
bool SameText(std::u16string_view units, std::string_view bytes) noexcept {
  if (units.size() != bytes.size()) return false;
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (units[i] != static_cast<char16_t>(static_cast<unsigned char>(bytes[i]))) return false;
  }
  return true;
}

constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002u);
constexpr HRESULT kPathNotFound = static_cast<HRESULT>(0x80070003u);
constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT kNotReady = static_cast<HRESULT>(0x80070015u);
constexpr HRESULT kWriteFault = static_cast<HRESULT>(0x8007001Du);
constexpr HRESULT kReadFault = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT kSharingViolation = static_cast<HRESULT>(0x80070020u);
constexpr HRESULT kLockViolation = static_cast<HRESULT>(0x80070021u);
constexpr HRESULT kDiskFull = static_cast<HRESULT>(0x80070070u);

struct MessageMeaning {
  int id;
  int gwenError;
  const char* sentence;
};
constexpr MessageMeaning kMessageMeanings[] = {
    {1, GWEN_ERROR_NOT_OPEN, "the key file is not open"},
    {3, GWEN_ERROR_NO_KEY, "the key file holds no bank cipher key (150)"},
    {4, GWEN_ERROR_NO_KEY, "the key file holds no user cipher key (134)"},
    {5, GWEN_ERROR_NO_KEY, "the key file holds no user signature key (129)"},
    {6, GWEN_ERROR_NO_KEY, "the key file holds no bank signature key (145)"},
    {9, GWEN_ERROR_NOT_SUPPORTED, "the file is no key file of a supported layout"},
    {10, GWEN_ERROR_BAD_PIN, "wrong passphrase for the key file"},
    {11, GWEN_ERROR_NOT_SUPPORTED,
     "the key file's layout cannot be changed (convert it with rdhtool)"},
    {12, GWEN_ERROR_BAD_DATA, "the key file is damaged"},
    {13, GWEN_ERROR_BAD_NAME,
     "the key file needs a user name (add ?UserName=NAME to the token name)"},
    {14, GWEN_ERROR_NOT_FOUND, "the key file was not found"},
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

int MessageIdOf(std::u16string_view description) noexcept {
  for (const MessageText& message : kMessageTexts) {
    if (SameText(description, message.text)) return message.id;
  }
  return 0;
}

int GwenErrorFor(HRESULT hr, int messageId) noexcept {
  for (const MessageMeaning& meaning : kMessageMeanings) {
    if (meaning.id == messageId) return meaning.gwenError;
  }
  for (const HresultMeaning& meaning : kHresultMeanings) {
    if (meaning.hr == hr) return meaning.gwenError;
  }
  // Other system errors of a file operation.
  if ((static_cast<std::uint32_t>(hr) & 0xFFFF0000u) == 0x80070000u) return GWEN_ERROR_IO;
  return GWEN_ERROR_GENERIC;
}

std::string SentenceFor(HRESULT hr, int messageId) {
  const char* sentence = nullptr;
  for (const MessageMeaning& meaning : kMessageMeanings) {
    if (meaning.id == messageId) sentence = meaning.sentence;
  }
  for (const HresultMeaning& meaning : kHresultMeanings) {
    if (sentence == nullptr && meaning.hr == hr) sentence = meaning.sentence;
  }
  char code[16];
  std::snprintf(code, sizeof(code), "0x%08X", static_cast<unsigned>(hr));
  return std::string(sentence != nullptr ? sentence : "the component failed") + " (" + code + ")";
}

}  // namespace vmzim::gwen
