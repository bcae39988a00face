// Small owners and readers for the COM values the support tests handle.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "com_runtime/com_types.h"
#include "com_runtime/system_text.h"
#include "support/wide_string.h"

namespace test {

// A host string made by the test, freed when the test drops it.
class HostString {
 public:
  explicit HostString(BSTR b) noexcept : bstr_(b) {}
  explicit HostString(std::u16string_view text)
      : bstr_(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                                static_cast<UINT>(text.size()))) {}
  HostString(const HostString&) = delete;
  HostString& operator=(const HostString&) = delete;
  ~HostString() { SysFreeString(bstr_); }
  BSTR get() const noexcept { return bstr_; }
  std::u16string_view View() const noexcept { return vmzim::support::BstrView(bstr_); }

 private:
  BSTR bstr_;
};

inline LPOLESTR Ole(const char16_t* text) {
  return const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(text));
}

// Narrow text of the ANSI code page in UTF-16, through the platform's
// two-step conversion (size, then units).
inline std::u16string AnsiText(std::string_view narrow) {
  std::u16string wide(vmzim::com_runtime::WidenAnsiText(narrow, nullptr, 0), u'\0');
  if (!wide.empty()) vmzim::com_runtime::WidenAnsiText(narrow, wide.data(), wide.size());
  return wide;
}

// A system message text without its trailing line end.
inline std::u16string WithoutLineEnd(std::u16string_view text) {
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n')) text.remove_suffix(1);
  return std::u16string(text);
}

// What the calling thread's error information says; reading it takes it
// from the thread, as a host does.
struct PublishedError {
  bool present = false;
  IErrorInfo* identity = nullptr;  // for comparison only, not owned
  bool hasDescription = false;
  std::u16string description;
  bool hasSource = false;
  std::u16string source;
  GUID guid = GUID_NULL;
  bool hasHelpFile = false;
  DWORD helpContext = 0;
};

inline PublishedError TakeThreadError() {
  PublishedError out;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || info == nullptr) return out;
  out.present = true;
  out.identity = info;
  BSTR text = nullptr;
  if (SUCCEEDED(info->GetDescription(&text)) && text != nullptr) {
    out.hasDescription = true;
    out.description = std::u16string(vmzim::support::BstrView(text));
  }
  SysFreeString(text);
  text = nullptr;
  if (SUCCEEDED(info->GetSource(&text)) && text != nullptr) {
    out.hasSource = true;
    out.source = std::u16string(vmzim::support::BstrView(text));
  }
  SysFreeString(text);
  text = nullptr;
  if (SUCCEEDED(info->GetHelpFile(&text)) && text != nullptr) out.hasHelpFile = true;
  SysFreeString(text);
  info->GetGUID(&out.guid);
  info->GetHelpContext(&out.helpContext);
  info->Release();
  return out;
}

// Publishes an error-information object as another component would.
inline void PublishForeignError(const char16_t* description, const char16_t* source, REFGUID guid) {
  ICreateErrorInfo* create = nullptr;
  if (FAILED(CreateErrorInfo(&create)) || create == nullptr) return;
  create->SetDescription(Ole(description));
  create->SetSource(Ole(source));
  create->SetGUID(guid);
  IErrorInfo* info = nullptr;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
    SetErrorInfo(0, info);
    info->Release();
  }
  create->Release();
}

}  // namespace test
