/*
 * Takes message texts and code page conversion from the Windows API, where the system works out
 * the sizes: FormatMessageA allocates its own buffer, and MultiByteToWideChar counts first and
 * writes in a second call.
 */
#include "com_runtime/system_text.h"

#include <windows.h>

namespace vmzim::com_runtime {

std::string SystemMessageText(HRESULT hr) noexcept {
  char* buffer = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(hr), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
      reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text;
  try {
    // An exception is caught here so that the buffer still reaches LocalFree.
    if (n != 0 && buffer != nullptr) text.assign(buffer, n);
  } catch (...) {
    text.clear();
  }
  if (buffer != nullptr) LocalFree(buffer);
  return text;
}

std::size_t WidenAnsiText(std::string_view text, char16_t* out, std::size_t capacity) noexcept {
  // The API takes an int length and treats a length of 0 as an error.
  if (text.empty() || text.size() > 0x7FFFFFFFu) return 0;
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  if (n <= 0) return 0;
  if (out != nullptr && capacity >= static_cast<std::size_t>(n)) {
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, reinterpret_cast<wchar_t*>(out), n);
  }
  return static_cast<std::size_t>(n);
}

}  // namespace vmzim::com_runtime
