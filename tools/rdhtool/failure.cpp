#include "failure.h"

#include <cstdio>

#include "text_codec.h"

namespace rdhtool {
namespace {

constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002u);
constexpr HRESULT kPathNotFound = static_cast<HRESULT>(0x80070003u);
constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT kNotReady = static_cast<HRESULT>(0x80070015u);
constexpr HRESULT kReadFault = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT kSharingViolation = static_cast<HRESULT>(0x80070020u);
constexpr HRESULT kLockViolation = static_cast<HRESULT>(0x80070021u);

// Distinctive parts of the component's German message texts: the message
// tells apart what E_FAIL alone does not.
constexpr std::u16string_view kWrongPassphraseText = u"mit der eingegebenen Passphrase nicht m\u00f6glich";
constexpr std::u16string_view kUnsupportedFileText = u"keine unterst\u00fctzte Sicherheitsdatei";
constexpr std::u16string_view kDamagedFileText = u"Die Sicherheitsdatei ist kaputt";
constexpr std::u16string_view kMissingUserNameText = u"erforderliche Benutzername fehlt";

bool Contains(std::u16string_view text, std::u16string_view part) noexcept {
  return text.find(part) != std::u16string_view::npos;
}

}  // namespace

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
    case E_UNEXPECTED: return "E_UNEXPECTED";
    case E_NOTIMPL: return "E_NOTIMPL";
    case E_NOINTERFACE: return "E_NOINTERFACE";
    case E_POINTER: return "E_POINTER";
    case E_FAIL: return "E_FAIL";
    case E_OUTOFMEMORY: return "E_OUTOFMEMORY";
    case E_INVALIDARG: return "E_INVALIDARG";
    case CLASS_E_CLASSNOTAVAILABLE: return "CLASS_E_CLASSNOTAVAILABLE";
    case DISP_E_TYPEMISMATCH: return "DISP_E_TYPEMISMATCH";
    case kFileNotFound: return "ERROR_FILE_NOT_FOUND";
    case kPathNotFound: return "ERROR_PATH_NOT_FOUND";
    case kAccessDenied: return "ERROR_ACCESS_DENIED";
    case kNotReady: return "ERROR_NOT_READY";
    case kReadFault: return "ERROR_READ_FAULT";
    case kSharingViolation: return "ERROR_SHARING_VIOLATION";
    case kLockViolation: return "ERROR_LOCK_VIOLATION";
    default: return {};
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

std::string FailureLine(const ComponentFailure& failure) {
  std::string line = failure.Operation() + " failed with " + HresultText(failure.Hresult());
  const std::string_view name = HresultName(failure.Hresult());
  if (!name.empty()) {
    line += " (";
    line += name;
    line += ")";
  }
  const std::string description = DescriptionLine(failure.Description());
  line += ": ";
  line += description.empty() ? "no description" : description;
  return line;
}

}  // namespace rdhtool
