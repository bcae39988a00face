/*
 * Turns a caught failure into an exit code, an English sentence and a technical detail, then
 * renders these as a line or as JSON. A component failure goes through Explain, which takes the
 * code from ClassifyFailure, picks the sentence from three tables in turn and builds the detail
 * from the operation, the HRESULT and the cleaned description. A tool failure already carries its
 * code and message, so these pass straight through. Both paths meet in Explanation, the one input
 * of ExplanationLine and ExplanationJson. The functions share only constant tables and keep no
 * state between calls.
 */
#include "failure.h"

#include <algorithm>
#include <cstdio>

#include "facts/messages.h"

#include "json_writer.h"
#include "platform/error_text.h"
#include "text_codec.h"

namespace rdhtool {
namespace {

// These are Win32 error codes wrapped as HRESULTs: 0x8007 in the upper half, the code in the
// lower, so 0x80070020 carries 0x20 = 32, a sharing violation. The cast is needed because HRESULT
// is signed while the literals are unsigned.
constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002u);
constexpr HRESULT kPathNotFound = static_cast<HRESULT>(0x80070003u);
constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT kNotReady = static_cast<HRESULT>(0x80070015u);
constexpr HRESULT kReadFault = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT kWriteFault = static_cast<HRESULT>(0x8007001Du);
constexpr HRESULT kSharingViolation = static_cast<HRESULT>(0x80070020u);
constexpr HRESULT kLockViolation = static_cast<HRESULT>(0x80070021u);
constexpr HRESULT kFileExists = static_cast<HRESULT>(0x80070050u);
constexpr HRESULT kDiskFull = static_cast<HRESULT>(0x80070070u);
constexpr HRESULT kAlreadyExists = static_cast<HRESULT>(0x800700B7u);

using vmzim::facts::MessageId;

// The component's messages, told by the id whose text the description is,
// each with the tool's English sentence. "%s" stands for " FILE" when the
// file is known.
struct MessageSentence {
  MessageId id;
  // Holds at most one "%s", since Fill replaces only the first.
  const char* english;
};
constexpr MessageSentence kMessageSentences[] = {
    {MessageId::NotAuthenticated, "the key file%s is not open"},
    {MessageId::NoBankCipherKey, "the key file holds no bank cipher key (150): import it first"},
    {MessageId::NoUserCipherKey, "the key file holds no user cipher key (134): generate it first"},
    {MessageId::NoUserSignatureKey,
     "the key file holds no user signature key (129): generate it first"},
    {MessageId::NoBankSignatureKey,
     "the key file holds no bank signature key (145): import it first"},
    {MessageId::UnsupportedFile, "the file%s is no key file of a supported layout"},
    {MessageId::WrongPassphrase, "the passphrase is wrong for the key file%s"},
    {MessageId::ReadOnlyFormat,
     "the key file%s is of a read-only layout: convert it to a native key file to change it"},
    {MessageId::DamagedFile, "the key file%s is damaged"},
    {MessageId::MissingUserName,
     "the key file%s needs a user name: add ?UserName=NAME to the identifier"},
    {MessageId::FileNotFound, "the key file%s was not found"},
};

// The argument checks' English texts, which carry no message id.
struct DiagnosticSentence {
  // Must be pure ASCII, because IsText widens it one char at a time.
  const char* text;
  const char* english;
};
constexpr DiagnosticSentence kDiagnosticSentences[] = {
    {vmzim::facts::diagnostic::kSessionKeyLength, "an argument has the wrong length"},
    {vmzim::facts::diagnostic::kSignDigestLength, "an argument has the wrong length"},
    {vmzim::facts::diagnostic::kVerifyDigestLength, "an argument has the wrong length"},
    {vmzim::facts::diagnostic::kVerifySignature, "the signature has the wrong length or value"},
};

// Compares the whole text, so a longer description that merely starts with the ASCII text does not
// match. The size test comes first because std::equal takes no end for the description and would
// otherwise read past a shorter one.
bool IsText(std::u16string_view description, std::string_view ascii) noexcept {
  return description.size() == ascii.size() &&
         std::equal(ascii.begin(), ascii.end(), description.begin(),
                    [](char a, char16_t u) { return static_cast<char16_t>(a) == u; });
}

// The system errors and the HRESULTs that come without a message of the
// component.
struct HresultSentence {
  HRESULT hr;
  const char* english;
};
// A code listed here gets only its sentence; the exit code is decided separately in
// ClassifyFailure. kWriteFault, for instance, has a sentence but no case there, so its exit code
// depends on the description.
constexpr HresultSentence kHresultSentences[] = {
    {kFileNotFound, "the key file%s was not found"},
    {kPathNotFound, "the folder of the key file%s was not found"},
    {kAccessDenied, "access to the key file%s was denied"},
    {kNotReady, "the key file%s was removed or moved while it was open"},
    {kReadFault, "the key file%s is damaged: it is shorter than its layout requires"},
    {kWriteFault, "the key file%s could not be written completely"},
    {kSharingViolation, "the key file%s is in use by another program"},
    {kLockViolation, "the key file%s is in use by another program"},
    {kFileExists, "the file%s exists already"},
    {kAlreadyExists, "the file%s exists already"},
    {kDiskFull, "the disk is full"},
    {E_INVALIDARG, "the component refused an argument"},
    {E_NOTIMPL, "the key file%s or the component does not support this"},
    {E_UNEXPECTED, "the key is not in a state that allows this"},
    {E_OUTOFMEMORY, "out of memory"},
    {DISP_E_TYPEMISMATCH, "the key file%s is damaged: a value has the wrong type"},
    {E_FAIL, "the component failed"},
};

// Plain text replacement, not printf, so a percent sign in a file name is harmless. With subject
// "a.key", "the key file%s is damaged" becomes "the key file a.key is damaged"; with an empty
// subject the marker vanishes and no double space is left. A sentence without the marker ignores
// the subject.
std::string Fill(const char* sentence, const std::string& subject) {
  std::string text = sentence;
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, subject.empty() ? "" : " " + subject);
  return text;
}

// The component's texts name a diskette and a dialog of another product
// where a file is not found; the first sentence says what is true here.
std::string FirstSentenceOnly(std::string text) {
  // Keeps the full stop and drops the rest: "A. B." has its match at 1 and is cut to 2 characters,
  // "A.". Text without a stop followed by a space stays whole. Line ends must already be spaces,
  // or a stop at the end of a line would be missed.
  const std::size_t end = text.find(". ");
  if (end != std::string::npos) text.resize(end + 1);
  return text;
}

}  // namespace

Explanation Explain(const ComponentFailure& failure) {
  Explanation explanation;
  // Uses the raw description, as do the lookups below; only the detail is built from the cleaned
  // line.
  explanation.code = ClassifyFailure(failure.Hresult(), failure.Description());
  const std::u16string_view description = failure.Description();
  std::string detail = DescriptionLine(description);
  const char* sentence = nullptr;
  // The most specific source goes first. An E_FAIL whose description is the wrong-passphrase text
  // gets that sentence; were the HRESULT table asked first, its E_FAIL entry would reduce it to
  // "the component failed".
  if (const auto id = vmzim::facts::MessageIdOfText(description)) {
    for (const MessageSentence& known : kMessageSentences) {
      if (known.id == *id) sentence = known.english;
    }
    if (*id == MessageId::FileNotFound) detail = FirstSentenceOnly(detail);
  }
  for (const DiagnosticSentence& known : kDiagnosticSentences) {
    // The null test keeps a sentence found earlier, and also makes the first matching row win.
    if (sentence == nullptr && IsText(description, known.text)) sentence = known.english;
  }
  for (const HresultSentence& known : kHresultSentences) {
    if (sentence == nullptr && known.hr == failure.Hresult()) sentence = known.english;
  }
  explanation.message =
      sentence != nullptr ? Fill(sentence, failure.Subject()) : "the component failed";
  // Built even when the component gave no text, so the detail of a component failure is not empty.
  // Example: "OP failed with 0x80070020 (ERROR_SHARING_VIOLATION): TEXT", where the bracketed name
  // and the text are each left out when empty.
  std::string where = failure.Operation() + " failed with " + HresultText(failure.Hresult());
  if (const std::string_view name = HresultName(failure.Hresult()); !name.empty()) {
    where += " (" + std::string(name) + ")";
  }
  explanation.detail = detail.empty() ? where : where + ": " + detail;
  return explanation;
}

std::string FileErrorText(vmzim::platform::Win32Code code) {
  namespace win32 = vmzim::platform::win32;
  // The qualifier matters: a bare kDiskFull would name the HRESULT constant above, not the
  // platform code compared here.
  if (code == win32::kDiskFull || code == win32::kHandleDiskFull) {
    return "no space left on the device";
  }
  return vmzim::platform::ErrorText(code);
}

Explanation Explain(const ToolFailure& failure) {
  // The empty detail makes ExplanationLine print the message alone and ExplanationJson write null.
  return Explanation{failure.Code(), failure.Message(), {}};
}

std::string_view ExitCodeName(ExitCode code) noexcept {
  // There is no default, so a compiler can warn when a new enumerator lacks a name. A value
  // outside the enumeration reaches the final return.
  switch (code) {
    case ExitCode::Success:
      return "success";
    case ExitCode::Failure:
      return "failure";
    case ExitCode::Usage:
      return "usage";
    case ExitCode::FileUnavailable:
      return "file-unavailable";
    case ExitCode::WrongPassphrase:
      return "wrong-passphrase";
    case ExitCode::DamagedFile:
      return "damaged-file";
    case ExitCode::NotSupported:
      return "not-supported";
    case ExitCode::BadSignature:
      return "bad-signature";
  }
  return "failure";
}

// For message M and detail D the result is "M [D]" in English and "D [M]" in German; the language
// changes the order only and translates nothing.
std::string ExplanationLine(const Explanation& explanation, MessageLanguage language) {
  if (explanation.detail.empty()) return explanation.message;
  if (language == MessageLanguage::German)
    return explanation.detail + " [" + explanation.message + "]";
  return explanation.message + " [" + explanation.detail + "]";
}

std::string ExplanationJson(const Explanation& explanation) {
  JsonWriter json;
  json.BeginObject()
      .Key("error")
      .String(ExitCodeName(explanation.code))
      .Key("exit")
      .Number(static_cast<int>(explanation.code))
      .Key("message")
      .String(explanation.message)
      .Key("detail");
  // The key is already written, so exactly one value must follow on either branch.
  if (explanation.detail.empty()) {
    json.Null();
  } else {
    json.String(explanation.detail);
  }
  json.EndObject();
  return json.Text();
}

// The HRESULT takes precedence, the reverse of the sentence lookup in Explain: E_INVALIDARG gives
// Usage whatever the description says. Only codes without a case in the first switch are told
// apart by their text. BadSignature does not come from here.
ExitCode ClassifyFailure(HRESULT hr, std::u16string_view description) noexcept {
  switch (hr) {
    case E_NOTIMPL:
      return ExitCode::NotSupported;
    case E_INVALIDARG:
      return ExitCode::Usage;
    case kFileNotFound:
    case kPathNotFound:
    case kAccessDenied:
    case kNotReady:
    case kSharingViolation:
    case kLockViolation:
      return ExitCode::FileUnavailable;
    case kReadFault:
    case DISP_E_TYPEMISMATCH:
      return ExitCode::DamagedFile;
    default:
      break;
  }
  switch (vmzim::facts::MessageIdOfText(description).value_or(MessageId::ClassDescription)) {
    case MessageId::WrongPassphrase:
      return ExitCode::WrongPassphrase;
    case MessageId::UnsupportedFile:
    case MessageId::DamagedFile:
      return ExitCode::DamagedFile;
    case MessageId::MissingUserName:
      return ExitCode::Usage;
    default:
      return ExitCode::Failure;
  }
}

std::string HresultText(HRESULT hr) {
  // Ten characters and the terminator need 11 bytes, so 16 suffice.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// The views refer to string literals and stay valid for the whole run. An HRESULT without a case,
// such as kDiskFull, yields an empty view, and Explain then shows the number alone.
std::string_view HresultName(HRESULT hr) noexcept {
  switch (hr) {
    case E_UNEXPECTED:
      return "E_UNEXPECTED";
    case E_NOTIMPL:
      return "E_NOTIMPL";
    case E_NOINTERFACE:
      return "E_NOINTERFACE";
    case E_POINTER:
      return "E_POINTER";
    case E_FAIL:
      return "E_FAIL";
    case E_OUTOFMEMORY:
      return "E_OUTOFMEMORY";
    case E_INVALIDARG:
      return "E_INVALIDARG";
    case CLASS_E_CLASSNOTAVAILABLE:
      return "CLASS_E_CLASSNOTAVAILABLE";
    case DISP_E_TYPEMISMATCH:
      return "DISP_E_TYPEMISMATCH";
    case kFileNotFound:
      return "ERROR_FILE_NOT_FOUND";
    case kPathNotFound:
      return "ERROR_PATH_NOT_FOUND";
    case kAccessDenied:
      return "ERROR_ACCESS_DENIED";
    case kNotReady:
      return "ERROR_NOT_READY";
    case kReadFault:
      return "ERROR_READ_FAULT";
    case kSharingViolation:
      return "ERROR_SHARING_VIOLATION";
    case kLockViolation:
      return "ERROR_LOCK_VIOLATION";
    default:
      return {};
  }
}

std::string DescriptionLine(std::u16string_view description) {
  std::string line = Utf16ToUtf8(description);
  // Working on bytes after the conversion is sound, because every byte of a multi-byte UTF-8
  // character is 0x80 or above and cannot equal these controls. Each is replaced one for one, so
  // an inner CR LF leaves two spaces. The trimming must follow, so that a final line end, by then
  // spaces, goes too.
  for (char& c : line) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == '\0')) line.pop_back();
  return line;
}

}  // namespace rdhtool
