/*
 * Fetches the system's message text for an HRESULT and converts ANSI text to UTF-16; both give an
 * empty string on failure.
 */
#include "platform/system_text.h"

#include <windows.h>

namespace platform {

std::string SystemMessageText(HRESULT hr) {
  char* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the pointer
  // argument, hence the cast; LocalFree releases it below. IGNORE_INSERTS leaves placeholders such
  // as %1 alone, as no arguments are passed.
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(hr), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
      reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text;
  if (n != 0 && buffer != nullptr) text.assign(buffer, n);
  if (buffer != nullptr) LocalFree(buffer);
  return text;
}

std::u16string WidenAnsiText(std::string_view text) {
  // MultiByteToWideChar treats a length of 0 as an error.
  if (text.empty()) return std::u16string();
  // The first call only measures, the second converts into a string of that size. The explicit
  // length means no terminator is counted.
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::u16string();
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                      reinterpret_cast<wchar_t*>(out.data()), n);
  return out;
}

}  // namespace platform
