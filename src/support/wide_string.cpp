/*
 * Implements an owned BSTR whose units are wiped before release. Edits that change the length to a
 * non-zero one build a second buffer and move-assign it, so the old units pass through Free and a
 * failed allocation throws while the old value is still in place. Lengths count 16-bit units, but
 * copying and wiping go by byte length.
 */
#include "support/wide_string.h"

#include <algorithm>
#include <cstring>

#include "com_runtime/bstr.h"
#include "com_runtime/system_text.h"
#include "support/errors.h"
#include "support/wipe.h"

namespace vmzim::support {

namespace {

BSTR AllocateUnitsOrThrow(const char16_t* units, std::size_t n) {
  // Keeps the byte count within the 32-bit UINT cast: 0x3FFFFFFF units make 0x7FFFFFFE bytes.
  if (n > 0x3FFFFFFFu) ThrowHresult(E_OUTOFMEMORY);
  BSTR b = com_runtime::AllocateBstrBytes(units, static_cast<UINT>(n * sizeof(char16_t)));
  if (b == nullptr) ThrowHresult(E_OUTOFMEMORY);
  return b;
}

}  // namespace

WideString::WideString(const WideString& other) : WideString(Duplicate(other.bstr_)) {}

WideString& WideString::operator=(const WideString& other) {
  if (this != &other) {
    // Copying first means a throwing allocation leaves this string unchanged.
    WideString copy(other);
    *this = std::move(copy);
  }
  return *this;
}

WideString& WideString::operator=(WideString&& other) noexcept {
  // Without this test a self-move would free the buffer and end up null.
  if (this != &other) {
    Free();
    bstr_ = other.bstr_;
    other.bstr_ = nullptr;
  }
  return *this;
}

void WideString::Free() noexcept {
  if (bstr_ != nullptr) {
    // Read before the free, and in bytes rather than Length(), so an odd last byte is wiped too.
    // The observer must run between wipe and free, while the memory is still valid.
    const std::size_t bytes = SysStringByteLen(bstr_);
    Wipe(bstr_, bytes);
    WipedBeforeRelease(bstr_, bytes);
    SysFreeString(bstr_);
    bstr_ = nullptr;
  }
}

WideString WideString::Allocate(std::size_t n) {
  if (n == 0) return WideString();
  return WideString(AllocateUnitsOrThrow(nullptr, n));
}

WideString WideString::Empty() {
  BSTR b = com_runtime::AllocateBstrBytes(nullptr, 0);
  if (b == nullptr) ThrowHresult(E_OUTOFMEMORY);
  return WideString(b);
}

WideString WideString::Duplicate(BSTR s) {
  if (s == nullptr) return WideString();
  // The byte length keeps an odd trailing byte and embedded zero units.
  BSTR b = com_runtime::AllocateBstrBytes(s, SysStringByteLen(s));
  if (b == nullptr) ThrowHresult(E_OUTOFMEMORY);
  return WideString(b);
}

WideString WideString::FromUnits(const char16_t* units, std::size_t n) {
  if (n == 0) return WideString();
  return WideString(AllocateUnitsOrThrow(units, n));
}

std::size_t WideString::Length() const noexcept {
  return bstr_ == nullptr ? 0 : SysStringByteLen(bstr_) / 2;
}

std::u16string_view WideString::CompareView() const noexcept {
  std::u16string_view all = View();
  std::size_t zero = all.find(u'\0');
  return zero == std::u16string_view::npos ? all : all.substr(0, zero);
}

void WideString::Resize(std::size_t n) {
  if (n == 0) {
    Free();
    return;
  }
  WideString grown = Allocate(n);
  // Growing from 4 to 10 units copies 4; the other 6 are not written here and are left to the
  // caller.
  std::size_t keep = std::min(n, Length());
  if (keep != 0) std::memcpy(grown.MutableUnits(), Units(), keep * sizeof(char16_t));
  *this = std::move(grown);
}

void WideString::AppendUnits(const char16_t* units, std::size_t count) {
  if (count == 0) return;
  std::size_t old = Length();
  // The old buffer lives until the final move, so units may point into this very string.
  WideString grown = Allocate(old + count);
  if (old != 0) std::memcpy(grown.MutableUnits(), Units(), old * sizeof(char16_t));
  std::memcpy(grown.MutableUnits() + old, units, count * sizeof(char16_t));
  *this = std::move(grown);
}

void WideString::AppendLatin1(const char* bytes, std::size_t count) {
  if (count == 0) return;
  std::u16string widened(count, u'\0');
  for (std::size_t i = 0; i < count; ++i) {
    // Going through unsigned char turns byte 0xE4 into 0x00E4; a signed char would extend to
    // 0xFFE4.
    widened[i] = static_cast<unsigned char>(bytes[i]);
  }
  AppendUnits(widened.data(), count);
}

void WideString::Append(const WideString& other) {
  if (other.Length() < 1) return;
  WideString copy(other);  // appending a string to itself
  AppendUnits(copy.Units(), copy.Length());
}

void WideString::TrimTrailing() {
  std::size_t n = Length();
  while (n > 0 && (Units()[n - 1] == u' ' || Units()[n - 1] == u'\0')) --n;
  // FromUnits copies out of the old buffer before the assignment frees it. A string of only spaces
  // and zeros becomes null.
  if (n != Length()) *this = FromUnits(Units(), n);
}

// Strips spaces only; unlike TrimTrailing, it stops at a zero unit.
void WideString::TrimLeading() {
  std::size_t n = Length();
  std::size_t skip = 0;
  while (skip < n && Units()[skip] == u' ') ++skip;
  if (skip != 0) *this = FromUnits(Units() + skip, n - skip);
}

int WideString::CompareNoCase(const WideString& other) const noexcept {
  const bool leftEmpty = Length() == 0;
  const bool rightEmpty = other.Length() == 0;
  if (leftEmpty && rightEmpty) return 0;
  if (leftEmpty) return -1;
  if (rightEmpty) return 1;
  auto lower = [](char16_t c) -> int { return (c >= u'A' && c <= u'Z') ? c + (u'a' - u'A') : c; };
  const char16_t* a = Units();
  const char16_t* b = other.Units();
  const std::size_t na = Length();
  const std::size_t nb = other.Length();
  // Units past the end read as 0 and a shared 0 ends the comparison, so "ab" equals "AB\0x", while
  // "a" against "B" gives 97 - 98 = -1.
  for (std::size_t i = 0;; ++i) {
    const int ca = i < na ? lower(a[i]) : 0;
    const int cb = i < nb ? lower(b[i]) : 0;
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
}

std::int32_t WideString::ParseLeadingNumber(bool consume) {
  std::uint32_t value = 0;
  std::size_t digits = 0;
  const std::size_t n = Length();
  while (digits < n && Units()[digits] >= u'0' && Units()[digits] <= u'9') {
    // Unsigned arithmetic makes overflow wrap: "4294967297" yields 1, and "4294967295" comes back
    // as -1.
    value = value * 10u + static_cast<std::uint32_t>(Units()[digits] - u'0');
    ++digits;
  }
  // No digits and a literal "0" both return 0, but only the latter is consumed.
  if (digits == 0) return 0;
  if (consume) *this = FromUnits(Units() + digits, n - digits);
  return static_cast<std::int32_t>(value);
}

std::string NarrowLowBytes(const WideString& s) {
  std::string out(s.Length(), '\0');
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(s[i] & 0xFF);
  return out;
}

void NarrowLowBytes(const WideString& s, char* buffer, std::size_t limit) {
  const std::size_t n = s.Length();
  const std::size_t count = std::min(n, limit);
  for (std::size_t i = 0; i < count; ++i) buffer[i] = static_cast<char>(s[i] & 0xFF);
  // A text of exactly limit units gets no terminator either: "ABCD" with limit 4 fills all four
  // bytes.
  if (n < limit) buffer[n] = '\0';
}

SecretBuffer NarrowLowBytesSecret(const WideString& s) {
  SecretBuffer out(s.Length());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(s[i] & 0xFF);
  return out;
}

WideString WidenLatin1(const char* bytes, std::size_t length) {
  WideString out = WideString::Allocate(length);
  for (std::size_t i = 0; i < length; ++i) {
    out.MutableUnits()[i] = static_cast<unsigned char>(bytes[i]);
  }
  return out;
}

WideString WidenAnsi(const char* text) {
  const std::string_view narrow(text == nullptr ? "" : text);
  // The first call, without a buffer, only measures; the second fills the n units allocated.
  const std::size_t n = com_runtime::WidenAnsiText(narrow, nullptr, 0);
  if (n == 0) return WideString::Empty();
  WideString out = WideString::Allocate(n);
  com_runtime::WidenAnsiText(narrow, out.MutableUnits(), n);
  return out;
}

}  // namespace vmzim::support
