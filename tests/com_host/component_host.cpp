/*
 * Frees, reads and refills strings through the Component() exports, so a BSTR goes back to the
 * allocator family that made it. Moves and Put leave the old holder null. The thread's error
 * object is copied into plain strings and released before the caller sees them.
 */
#include "component_host.h"

HostString::HostString(std::u16string_view text)
    : b_(Component().SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                                       static_cast<UINT>(text.size()))) {}

HostString& HostString::operator=(HostString&& other) noexcept {
  if (this != &other) {
    Component().SysFreeString(b_);
    b_ = std::exchange(other.b_, nullptr);
  }
  return *this;
}

HostString::~HostString() { Component().SysFreeString(b_); }

BSTR* HostString::Put() {
  Component().SysFreeString(std::exchange(b_, nullptr));
  return &b_;
}

std::u16string HostString::Text() const { return TextOf(b_); }

std::u16string TextOf(BSTR b) {
  if (b == nullptr) return std::u16string();
  return std::u16string(reinterpret_cast<const char16_t*>(b), Component().SysStringLen(b));
}

std::u16string Widen(std::string_view bytes) {
  std::u16string units;
  // The cast to unsigned keeps byte 0xE4 as 0x00E4 where a signed char would give 0xFFE4.
  for (char c : bytes) units.push_back(static_cast<unsigned char>(c));
  return units;
}

ThreadError TakeThreadError() {
  ThreadError error;
  Ref<IErrorInfo> info;
  if (Component().GetErrorInfo(0, reinterpret_cast<IErrorInfo**>(info.Put())) != S_OK || !info) {
    return error;
  }
  error.present = true;
  info->GetGUID(&error.guid);
  HostString text;
  if (SUCCEEDED(info->GetDescription(text.Put()))) error.description = text.Text();
  // Put frees the description first, so one HostString serves both getters; a getter that fails
  // leaves its field empty.
  if (SUCCEEDED(info->GetSource(text.Put()))) error.source = text.Text();
  return error;
}

ULONG CountOf(IUnknown* object) {
  object->AddRef();
  return object->Release();
}
