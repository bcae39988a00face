/*
 * Carries failures as exceptions and turns them into COM error information for the calling thread.
 * The Throw helpers pick the exception type; later, Report publishes a description and source
 * through SetErrorInfo and returns the HRESULT. Exception and Error build a new error object, with
 * the text chosen by the virtual Description, while ErrorInfo passes on the object it took from
 * the thread.
 */
#include "support/errors.h"

#include <new>

#include "com_runtime/prog_id.h"
#include "com_runtime/system_text.h"
#include "support/com_ptr.h"
#include "support/owned_bstr.h"

namespace vmCOM {

using namespace vmzim::support;
namespace com_runtime = vmzim::com_runtime;

WideString Exception::Description() const {
  std::string text = com_runtime::SystemMessageText(hr);
  if (text.empty()) return WideString();
  return WidenAnsi(text.c_str());
}

HRESULT Exception::Report(REFCLSID classId) const noexcept {
  try {
    ComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.Put())) || !create) return hr;
    // Stated, not assumed: Wine's new objects leave the GUID uninitialised.
    create->SetGUID(GUID_NULL);
    // Virtual: for an Error this yields its own message, so Error needs no Report of its own.
    const WideString description = Description();
    if (!description.IsNull()) create->SetDescription(description.Bstr());
    std::u16string progId;
    if (com_runtime::ProgIdFromClassId(classId, progId)) {
      const WideString source = WideString::FromUnits(progId);
      create->SetSource(source.Bstr());
    }
    ComPtr<IErrorInfo> info;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.PutVoid())) && info) {
      // The thread takes its own reference, so info may release its one at the end of the scope.
      SetErrorInfo(0, info.Get());
    }
  } catch (...) {
    // Reporting never throws: without a description or source the method
    // still returns hr.
  }
  return hr;
}

Error::Error(HRESULT hr, MessageId id) : Error(hr, static_cast<int>(id)) {}

Error::Error(HRESULT hr, int messageId) : Exception(hr) {
  const char* text = MessageText(messageId);
  // An unknown id leaves message null, and Description then falls back to the system text.
  if (text != nullptr) message = WidenAnsi(text);
}

Error::Error(HRESULT hr, const char* narrowText) : Exception(hr) {
  if (narrowText != nullptr) message = WidenAnsi(narrowText);
}

WideString Error::Description() const {
  if (!message.IsNull()) return message;
  return Exception::Description();
}

ErrorInfo::ErrorInfo(HRESULT hr) noexcept : Exception(hr) {
  // GetErrorInfo hands over the reference and clears the thread's slot. With nothing set it
  // returns S_FALSE, which SUCCEEDED would accept, so the test is for S_OK.
  if (GetErrorInfo(0, &errorInfo) != S_OK) errorInfo = nullptr;
}

ErrorInfo::ErrorInfo(const ErrorInfo& other) noexcept
    : Exception(other.hr), errorInfo(other.errorInfo) {
  // Each copy holds its own reference, because each destructor releases one.
  if (errorInfo != nullptr) errorInfo->AddRef();
}

ErrorInfo& ErrorInfo::operator=(const ErrorInfo& other) noexcept {
  if (this != &other) {
    // Taken before the release: if both sides hold the same object, releasing first could destroy
    // it.
    if (other.errorInfo != nullptr) other.errorInfo->AddRef();
    if (errorInfo != nullptr) errorInfo->Release();
    errorInfo = other.errorInfo;
    hr = other.hr;
  }
  return *this;
}

ErrorInfo::~ErrorInfo() {
  if (errorInfo != nullptr) errorInfo->Release();
}

WideString ErrorInfo::Description() const {
  if (errorInfo == nullptr) return Exception::Description();
  OwnedBstr text;
  // An error object without a description gives null; the system text serves only when there is no
  // object.
  if (FAILED(errorInfo->GetDescription(text.Put())) || text.IsNull()) return WideString();
  return WideString::Duplicate(text.Get());
}

HRESULT ErrorInfo::Report(REFCLSID classId) const noexcept {
  if (errorInfo == nullptr) return Exception::Report(classId);
  SetErrorInfo(0, errorInfo);
  errorInfo->Release();
  // The reference was just given up, so the pointer is nulled to keep the destructor from
  // releasing it again. A second Report would build a new object from hr.
  errorInfo = nullptr;
  return hr;
}

}  // namespace vmCOM

namespace vmzim::support {

void ThrowIfFailed(HRESULT hr) {
  // Constructing ErrorInfo takes the thread's error information, so no other COM call should come
  // between the failure and this check.
  if (FAILED(hr)) throw vmCOM::ErrorInfo(hr);
}

void ThrowHresult(HRESULT hr) { throw vmCOM::Exception(hr); }
void ThrowMessage(HRESULT hr, MessageId id) { throw vmCOM::Error(hr, id); }
void ThrowDiagnostic(HRESULT hr, const char* text) { throw vmCOM::Error(hr, text); }
// A failed call whose system reports no code still fails: E_FAIL, never S_OK.
void ThrowWin32(std::uint32_t code) {
  throw vmCOM::Exception(code == 0 ? E_FAIL : HresultFromWin32(code));
}

void ClearThreadErrorInfo() noexcept { SetErrorInfo(0, nullptr); }

}  // namespace vmzim::support
