/*
 * Turns a Win32 code into system message text that can be embedded in a longer sentence.
 */
#include <windows.h>

#include "platform/error_text.h"

namespace vmzim::platform {

std::string ErrorText(Win32Code code) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message;
  if (length != 0 && text != nullptr) {
    try {
      message.assign(text, length);
    } catch (...) {
      // The system allocated this buffer, so it must be freed before the exception leaves.
      LocalFree(text);
      throw;
    }
  }
  if (text != nullptr) LocalFree(text);
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == '.' ||
          message.back() == ' ')) {
    message.pop_back();
  }
  // "Access is denied.\r\n" comes out as "Access is denied"; a code without text, say 99999, as
  // "error 99999".
  return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace vmzim::platform
