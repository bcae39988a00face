// OwnedBstr: owns one BSTR that the component received (an out-string of
// another object) or made, and frees it once.
#pragma once
#include <string_view>
#include <utility>

#include "platform/com_types.h"

class OwnedBstr {
 public:
  OwnedBstr() noexcept = default;
  // Takes over a string the caller owns.
  explicit OwnedBstr(BSTR adopted) noexcept : bstr_(adopted) {}
  OwnedBstr(OwnedBstr&& other) noexcept : bstr_(std::exchange(other.bstr_, nullptr)) {}
  OwnedBstr& operator=(OwnedBstr&& other) noexcept {
    if (this != &other) {
      Reset();
      bstr_ = std::exchange(other.bstr_, nullptr);
    }
    return *this;
  }
  OwnedBstr(const OwnedBstr&) = delete;
  OwnedBstr& operator=(const OwnedBstr&) = delete;
  ~OwnedBstr() { Reset(); }

  BSTR Get() const noexcept { return bstr_; }
  bool IsNull() const noexcept { return bstr_ == nullptr; }
  // The units (a null string gives an empty view).
  std::u16string_view View() const noexcept {
    return bstr_ == nullptr
               ? std::u16string_view()
               : std::u16string_view(reinterpret_cast<const char16_t*>(bstr_), SysStringLen(bstr_));
  }
  // Frees the held string and gives the out-parameter slot for a new one.
  BSTR* Put() noexcept {
    Reset();
    return &bstr_;
  }
  // Hands the string to the caller.
  BSTR Detach() noexcept { return std::exchange(bstr_, nullptr); }
  void Reset() noexcept { SysFreeString(std::exchange(bstr_, nullptr)); }

 private:
  BSTR bstr_ = nullptr;
};
