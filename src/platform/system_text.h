// System texts: message texts of HRESULTs and the ANSI code page.
#pragma once
#include <string>
#include <string_view>

#include "platform/com_types.h"

namespace platform {

// The system's message text for hr in the ANSI code page, as FormatMessage
// gives it for a system message in the default language (with its trailing
// line end); empty when the system has no text for hr.
std::string SystemMessageText(HRESULT hr);

// Converts narrow text from the system ANSI code page to UTF-16. On POSIX
// the ANSI code page is Windows-1252.
std::u16string WidenAnsiText(std::string_view text);

}  // namespace platform
