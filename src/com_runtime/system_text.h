// System texts: message texts of HRESULTs and the ANSI code page.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "com_runtime/com_types.h"

namespace vmzim::com_runtime {

// The system's message text for hr in the ANSI code page, as FormatMessage
// gives it for a system message in the default language (with its trailing
// line end); empty when the system has no text for hr or memory runs out.
std::string SystemMessageText(HRESULT hr) noexcept;

// Converts narrow text from the system ANSI code page to UTF-16, as
// MultiByteToWideChar does: returns the number of units the text converts
// to and writes them to out when capacity is at least that many (so a call
// with capacity 0 asks for the size). On POSIX the ANSI code page is
// Windows-1252, one unit per byte.
std::size_t WidenAnsiText(std::string_view text, char16_t* out, std::size_t capacity) noexcept;

}  // namespace vmzim::com_runtime
