// How the tool fails: a failed call into the component (with the HRESULT and
// the component's description) or a failure of the tool itself, each ending
// in one line on standard error and an exit code that tells the classes
// apart.
#pragma once
#include <exception>
#include <string>
#include <string_view>

#include "platform/win32_code.h"
#include "vmzimrdh.h"

namespace rdhtool {

enum class ExitCode : int {
  Success = 0,
  Failure = 1,          // anything not listed below
  Usage = 2,            // bad command line or argument
  FileUnavailable = 3,  // key file not found, not ready, or held by another program
  WrongPassphrase = 4,
  DamagedFile = 5,   // damaged key file or one of no supported layout
  NotSupported = 6,  // not supported by the key file's layout (E_NOTIMPL)
  BadSignature = 7,  // verify: the signature does not match
};

// A failure of the tool itself; message is plain UTF-8 text.
class ToolFailure : public std::exception {
 public:
  ToolFailure(ExitCode code, std::string message) : code_(code), message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  ExitCode Code() const noexcept { return code_; }
  const std::string& Message() const noexcept { return message_; }

 private:
  ExitCode code_;
  std::string message_;
};

class UsageError : public ToolFailure {
 public:
  explicit UsageError(std::string message) : ToolFailure(ExitCode::Usage, std::move(message)) {}
};

// A component method that returned a failure code. description is the
// component's text from the thread's error information (maybe empty).
class ComponentFailure : public std::exception {
 public:
  ComponentFailure(std::string operation, HRESULT hr, std::u16string description,
                   std::string subject = {})
      : operation_(std::move(operation)),
        hr_(hr),
        description_(std::move(description)),
        subject_(std::move(subject)) {}
  const char* what() const noexcept override { return "component call failed"; }
  const std::string& Operation() const noexcept { return operation_; }
  HRESULT Hresult() const noexcept { return hr_; }
  const std::u16string& Description() const noexcept { return description_; }
  // The key file the call was about, when the caller knows it.
  const std::string& Subject() const noexcept { return subject_; }

 private:
  std::string operation_;
  HRESULT hr_;
  std::u16string description_;
  std::string subject_;
};

// The exit code for a failed component call, from its HRESULT and, for the
// E_FAIL cases, the message id whose text the description is.
ExitCode ClassifyFailure(HRESULT hr, std::u16string_view description) noexcept;

// What a person is told about a failure: an English sentence of the tool's
// own, and the component's text (German where it has one) as the detail.
struct Explanation {
  ExitCode code = ExitCode::Failure;
  std::string message;  // English, without a final full stop
  std::string detail;   // one line; empty when there is none
};

// The system's text for a code of the platform's file functions, for the
// tool's messages; a full disk says so in the tool's words.
std::string FileErrorText(vmzim::platform::Win32Code code);

Explanation Explain(const ComponentFailure& failure);
Explanation Explain(const ToolFailure& failure);

// The short name of an exit code's class for the JSON error object
// ("wrong-passphrase").
std::string_view ExitCodeName(ExitCode code) noexcept;

enum class MessageLanguage { English, German };

// The line on standard error (without "rdhtool COMMAND: " and line end):
// the English sentence and then the detail, or with German the detail first.
std::string ExplanationLine(const Explanation& explanation, MessageLanguage language);
// {"error": NAME, "exit": N, "message": ..., "detail": ...|null}
std::string ExplanationJson(const Explanation& explanation);

// "0x80004005"
std::string HresultText(HRESULT hr);
// The symbolic name of a common HRESULT ("E_FAIL"), or empty.
std::string_view HresultName(HRESULT hr) noexcept;

// The description as one line of UTF-8: line ends inside become spaces,
// trailing white space is removed.
std::string DescriptionLine(std::u16string_view description);

}  // namespace rdhtool
