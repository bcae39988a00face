// The error model: failures travel as vmCOM exceptions, thrown by value, and
// become an HRESULT plus the thread's rich error information at the method
// boundary of the COM binding (com/method_guard.h), which reports them with
// the class id of the object whose method failed.
#pragma once
#include <cstdint>
#include <exception>

#include "com_runtime/com_types.h"
#include "support/hresult.h"
#include "support/messages.h"
#include "support/wide_string.h"

// The three failure classes keep the namespace vmCOM, which names them in
// every description of the error model; the rest of support is in
// vmzim::support.
namespace vmCOM {

using vmzim::support::MessageId;
using vmzim::support::WideString;

// A failure standing for hr; its description is the system's text for hr.
class Exception : public std::exception {
 public:
  explicit Exception(HRESULT hr) noexcept : hr(hr) {}
  ~Exception() override = default;
  // A new string the caller owns, or null.
  virtual WideString Description() const;
  // Publishes the rich error information for the calling thread; returns hr.
  virtual HRESULT Report(REFCLSID classId) const noexcept;

  HRESULT hr;
};

// A failure with a text of the message table or an English diagnostic text.
class Error : public Exception {
 public:
  Error(HRESULT hr, MessageId id);
  Error(HRESULT hr, int messageId);
  Error(HRESULT hr, const char* narrowText);  // ANSI code page
  WideString Description() const override;

  WideString message;
};

// A failure of another component: carries the error information that the
// calling thread held when it was made (taking it from the thread).
class ErrorInfo : public Exception {
 public:
  explicit ErrorInfo(HRESULT hr) noexcept;
  ErrorInfo(const ErrorInfo& other) noexcept;
  ErrorInfo& operator=(const ErrorInfo& other) noexcept;
  ~ErrorInfo() override;
  WideString Description() const override;
  HRESULT Report(REFCLSID classId) const noexcept override;

  mutable IErrorInfo* errorInfo = nullptr;
};

}  // namespace vmCOM

namespace vmzim::support {

// Throws vmCOM::ErrorInfo(hr) for a failure code; does nothing otherwise.
void ThrowIfFailed(HRESULT hr);
void ThrowIfFailed(bool) = delete;

// Named failures.
[[noreturn]] void ThrowHresult(HRESULT hr);                       // no message
[[noreturn]] void ThrowMessage(HRESULT hr, MessageId id);         // message table
[[noreturn]] void ThrowDiagnostic(HRESULT hr, const char* text);  // English text
[[noreturn]] void ThrowWin32(std::uint32_t code);  // HRESULT_FROM_WIN32(code); E_FAIL for 0
[[noreturn]] inline void ThrowNotAuthenticated() {
  ThrowMessage(E_UNEXPECTED, MessageId::NotAuthenticated);
}
[[noreturn]] inline void ThrowReadOnlyFormat() {
  ThrowMessage(E_NOTIMPL, MessageId::ReadOnlyFormat);
}
[[noreturn]] inline void ThrowDamagedFile() { ThrowMessage(E_FAIL, MessageId::DamagedFile); }
[[noreturn]] inline void ThrowWrongPassphrase() {
  ThrowMessage(E_FAIL, MessageId::WrongPassphrase);
}
[[noreturn]] inline void ThrowUnsupportedFile() {
  ThrowMessage(E_FAIL, MessageId::UnsupportedFile);
}

// Clears the calling thread's error information.
void ClearThreadErrorInfo() noexcept;

}  // namespace vmzim::support
