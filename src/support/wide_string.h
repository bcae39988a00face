// WideString: the one owned string type of the component, possibly null,
// null meaning empty. It holds an OLE Automation string (BSTR), so host
// strings are copied byte for byte and out-strings are handed over as they
// are. The units are wiped when the string is freed, since passphrases and
// private keys travel in this type too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "com_runtime/com_types.h"
#include "support/secret_buffer.h"

namespace vmzim::support {

class WideString {
 public:
  WideString() noexcept = default;  // null
  WideString(const WideString& other);
  WideString(WideString&& other) noexcept : bstr_(other.bstr_) { other.bstr_ = nullptr; }
  WideString& operator=(const WideString& other);
  WideString& operator=(WideString&& other) noexcept;
  ~WideString() { Free(); }

  // A string of n units for the caller to fill; n = 0 gives null. Throws
  // E_OUTOFMEMORY.
  static WideString Allocate(std::size_t n);
  // An exact copy of a host string (same byte length); null gives null.
  static WideString Duplicate(BSTR s);
  // An empty string that is not null.
  static WideString Empty();
  // A string of the given units; a count of 0 gives null.
  static WideString FromUnits(const char16_t* units, std::size_t n);
  static WideString FromUnits(std::u16string_view units) {
    return FromUnits(units.data(), units.size());
  }

  bool IsNull() const noexcept { return bstr_ == nullptr; }
  bool IsEmpty() const noexcept { return Length() == 0; }
  // Length in code units: the byte length divided by two, rounded down.
  std::size_t Length() const noexcept;
  const char16_t* Units() const noexcept { return reinterpret_cast<const char16_t*>(bstr_); }
  char16_t* MutableUnits() noexcept { return reinterpret_cast<char16_t*>(bstr_); }
  std::u16string_view View() const noexcept { return {Units(), Length()}; }
  // The text up to its first zero unit, as comparisons see it.
  std::u16string_view CompareView() const noexcept;
  char16_t operator[](std::size_t i) const noexcept { return Units()[i]; }

  // Borrowed BSTR, valid while this string lives unchanged.
  BSTR Bstr() const noexcept { return bstr_; }
  // Hands the BSTR to the caller (an out-parameter); leaves null.
  BSTR Detach() noexcept {
    BSTR b = bstr_;
    bstr_ = nullptr;
    return b;
  }

  void Resize(std::size_t n);
  void AppendUnits(const char16_t* units, std::size_t count);
  void AppendLatin1(const char* bytes, std::size_t count);
  void Append(const WideString& other);
  void TrimTrailing();
  void TrimLeading();

  // Case-insensitive for A-Z only; null and empty are equal and sort first.
  int CompareNoCase(const WideString& other) const noexcept;
  // Leading decimal digits, no sign, no spaces, wrapping modulo 2^32; with
  // consume the digits are removed from the front.
  std::int32_t ParseLeadingNumber(bool consume);

 private:
  explicit WideString(BSTR b) noexcept : bstr_(b) {}
  void Free() noexcept;
  BSTR bstr_ = nullptr;
};

// Each unit's low 8 bits; null gives the empty text.
std::string NarrowLowBytes(const WideString& s);
// The same into a fixed buffer of limit bytes: a shorter text is written
// with its terminating zero, a longer one cut to limit bytes without one.
void NarrowLowBytes(const WideString& s, char* buffer, std::size_t limit);
// The same for secrets (passphrases): the copy wipes itself.
SecretBuffer NarrowLowBytesSecret(const WideString& s);
// Each byte widened to the unit of the same value; length 0 gives null.
WideString WidenLatin1(const char* bytes, std::size_t length);
inline WideString WidenLatin1(std::string_view text) {
  return WidenLatin1(text.data(), text.size());
}
// From the system ANSI code page; the empty text gives an empty, non-null string.
WideString WidenAnsi(const char* text);
// UTF-16 literal text as a string (null when empty).
inline WideString Wide(std::u16string_view text) { return WideString::FromUnits(text); }

// The units of a borrowed host string (a null BSTR gives an empty view).
inline std::u16string_view BstrView(BSTR b) noexcept {
  return b == nullptr ? std::u16string_view()
                      : std::u16string_view(reinterpret_cast<const char16_t*>(b), SysStringLen(b));
}

}  // namespace vmzim::support
