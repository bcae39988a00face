#include "failure.h"

#include <cstdio>

#include "json_writer.h"
#include "text_codec.h"

namespace rdhtool {
namespace {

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

// Distinctive parts of the component's German message texts: the message
// tells apart what E_FAIL alone does not.
constexpr std::u16string_view kWrongPassphraseText =
    u"mit der eingegebenen Passphrase nicht m\u00f6glich";
constexpr std::u16string_view kUnsupportedFileText = u"keine unterst\u00fctzte Sicherheitsdatei";
constexpr std::u16string_view kDamagedFileText = u"Die Sicherheitsdatei ist kaputt";
constexpr std::u16string_view kMissingUserNameText = u"erforderliche Benutzername fehlt";

bool Contains(std::u16string_view text, std::u16string_view part) noexcept {
  return text.find(part) != std::u16string_view::npos;
}

// The component's messages, told apart by a distinctive part of their German
// text, each with the tool's English sentence. "%s" stands for " FILE" when
// the file is known.
struct MessageSentence {
  std::u16string_view germanPart;
  const char* english;
};
constexpr MessageSentence kMessageSentences[] = {
    {u"noch nicht authentifiziert", "the key file%s is not open"},
    {u"Chiffrierschl\u00fcssel der Bank liegt nicht vor",
     "the key file holds no bank cipher key (150): import it first"},
    {u"kein aktiver Chiffrierschl\u00fcssel des Benutzers",
     "the key file holds no user cipher key (134): generate it first"},
    {u"kein aktiver Signierschl\u00fcssel des Benutzers",
     "the key file holds no user signature key (129): generate it first"},
    {u"Signaturschl\u00fcssel der Bank liegt nicht vor",
     "the key file holds no bank signature key (145): import it first"},
    {kUnsupportedFileText, "the file%s is no key file of a supported layout"},
    {kWrongPassphraseText, "the passphrase is wrong for the key file%s"},
    {u"kann deshalb nicht ver\u00e4ndert werden",
     "the key file%s is of a read-only layout: convert it to a native key file to change it"},
    {kDamagedFileText, "the key file%s is damaged"},
    {kMissingUserNameText,
     "the key file%s needs a user name: add ?UserName=NAME to the identifier"},
    {u"Die Sicherheitsdatei wurde nicht gefunden", "the key file%s was not found"},
    {u"The length of the", "an argument has the wrong length"},
    {u"seems to be wrong", "the signature has the wrong length or value"},
};

// The system errors and the HRESULTs that come without a message of the
// component.
struct HresultSentence {
  HRESULT hr;
  const char* english;
};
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

std::string Fill(const char* sentence, const std::string& subject) {
  std::string text = sentence;
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, subject.empty() ? "" : " " + subject);
  return text;
}

// The component's texts name a diskette and a dialog of another product
// where a file is not found; the first sentence says what is true here.
std::string FirstSentenceOnly(std::string text) {
  const std::size_t end = text.find(". ");
  if (end != std::string::npos) text.resize(end + 1);
  return text;
}

}  // namespace

Explanation Explain(const ComponentFailure& failure) {
  Explanation explanation;
  explanation.code = ClassifyFailure(failure.Hresult(), failure.Description());
  const std::u16string_view description = failure.Description();
  std::string detail = DescriptionLine(description);
  const char* sentence = nullptr;
  for (const MessageSentence& known : kMessageSentences) {
    if (Contains(description, known.germanPart)) {
      sentence = known.english;
      if (known.germanPart == u"Die Sicherheitsdatei wurde nicht gefunden")
        detail = FirstSentenceOnly(detail);
      break;
    }
  }
  for (const HresultSentence& known : kHresultSentences) {
    if (sentence == nullptr && known.hr == failure.Hresult()) sentence = known.english;
  }
  explanation.message =
      sentence != nullptr ? Fill(sentence, failure.Subject()) : "the component failed";
  std::string where = failure.Operation() + " failed with " + HresultText(failure.Hresult());
  if (const std::string_view name = HresultName(failure.Hresult()); !name.empty()) {
    where += " (" + std::string(name) + ")";
  }
  explanation.detail = detail.empty() ? where : where + ": " + detail;
  return explanation;
}

Explanation Explain(const ToolFailure& failure) {
  return Explanation{failure.Code(), failure.Message(), {}};
}

std::string_view ExitCodeName(ExitCode code) noexcept {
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
  if (explanation.detail.empty()) {
    json.Null();
  } else {
    json.String(explanation.detail);
  }
  json.EndObject();
  return json.Text();
}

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
  if (Contains(description, kWrongPassphraseText)) return ExitCode::WrongPassphrase;
  if (Contains(description, kUnsupportedFileText) || Contains(description, kDamagedFileText)) {
    return ExitCode::DamagedFile;
  }
  if (Contains(description, kMissingUserNameText)) return ExitCode::Usage;
  return ExitCode::Failure;
}

std::string HresultText(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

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
  for (char& c : line) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == '\0')) line.pop_back();
  return line;
}

}  // namespace rdhtool
