#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "console.h"
#include "failure.h"

namespace rdhtool {

void WipeMemory(void* data, std::size_t size) noexcept {
  if (data != nullptr && size > 0) SecureZeroMemory(data, size);
}

namespace console {
namespace {

bool ReadLine(int fd, SecretBytes& line, const std::string& source) {
  line.Clear();
  bool any = false;
  for (;;) {
    char c = 0;
    const int n = _read(fd, &c, 1);
    if (n < 0) {
      throw ToolFailure(ExitCode::Failure,
                        "cannot read the passphrase from " + source + ": " + std::strerror(errno));
    }
    if (n == 0) break;
    any = true;
    if (c == '\n') break;
    if (!line.Append(c)) {
      line.Clear();
      throw UsageError("the passphrase from " + source + " is too long");
    }
  }
  if (!line.View().empty() && line.View().back() == '\r') line.RemoveLast();
  return any;
}

// UTF-8 of one code point into the line; false when it does not fit.
bool AppendUtf8(SecretBytes& line, char32_t c) {
  char bytes[4];
  std::size_t n = 0;
  if (c < 0x80) {
    bytes[n++] = static_cast<char>(c);
  } else if (c < 0x800) {
    bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    bytes[n++] = static_cast<char>(0xF0 | (c >> 18));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!line.Append(bytes[i])) return false;
  }
  WipeMemory(bytes, sizeof bytes);
  return true;
}

HANDLE gInput = INVALID_HANDLE_VALUE;
DWORD gSavedMode = 0;

// Restores the echo when Ctrl-C or Ctrl-Break ends the process.
BOOL WINAPI RestoreEcho(DWORD) {
  if (gInput != INVALID_HANDLE_VALUE) SetConsoleMode(gInput, gSavedMode);
  return FALSE;
}

class EchoOff {
 public:
  EchoOff() {
    gInput = GetStdHandle(STD_INPUT_HANDLE);
    if (!GetConsoleMode(gInput, &gSavedMode)) return;
    active_ = true;
    SetConsoleCtrlHandler(&RestoreEcho, TRUE);
    SetConsoleMode(gInput, (gSavedMode | ENABLE_LINE_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  }
  ~EchoOff() {
    if (!active_) return;
    SetConsoleMode(gInput, gSavedMode);
    SetConsoleCtrlHandler(&RestoreEcho, FALSE);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  bool active_ = false;
};

}  // namespace

bool StandardInputIsTerminal() noexcept {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

void ReadHiddenLine(std::string_view prompt, SecretBytes& line) {
  std::fwrite(prompt.data(), 1, prompt.size(), stderr);
  std::fflush(stderr);
  line.Clear();
  {
    const EchoOff echoOff;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char16_t pending = 0;  // a high surrogate waiting for its pair
    for (;;) {
      WCHAR unit = 0;
      DWORD read = 0;
      if (!ReadConsoleW(input, &unit, 1, &read, nullptr) || read == 0) break;
      if (unit == L'\r') continue;
      if (unit == L'\n') break;
      char32_t c = unit;
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        pending = static_cast<char16_t>(unit);
        continue;
      }
      if (unit >= 0xDC00 && unit <= 0xDFFF && pending != 0) {
        c = 0x10000 + ((static_cast<char32_t>(pending) - 0xD800) << 10) + (unit - 0xDC00);
      }
      pending = 0;
      if (!AppendUtf8(line, c)) {
        line.Clear();
        throw UsageError("the passphrase from the terminal is too long");
      }
    }
  }
  std::fputc('\n', stderr);
}

void ReadLineFromDescriptor(int fd, SecretBytes& line) {
  const std::string source = "descriptor " + std::to_string(fd);
  if (_get_osfhandle(fd) == -1) throw UsageError(source + " is not open");
  _setmode(fd, _O_BINARY);
  if (!ReadLine(fd, line, source)) throw UsageError("no passphrase could be read from " + source);
}

void ReadLineFromFile(const std::string& path, SecretBytes& line) {
  const int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    throw UsageError("cannot open the passphrase file " + path + ": " + std::strerror(errno));
  }
  bool any = false;
  try {
    any = ReadLine(fd, line, path);
  } catch (...) {
    _close(fd);
    throw;
  }
  _close(fd);
  if (!any) throw UsageError("the passphrase file " + path + " is empty");
}

}  // namespace console
}  // namespace rdhtool
