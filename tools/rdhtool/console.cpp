#include "console.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "failure.h"
#include "platform/console.h"
#include "platform/secure_memory.h"
#include "spoken_language.h"
#include "text_codec.h"

namespace rdhtool::console {
namespace {

namespace platform = vmzim::platform;

// One line from fd, byte by byte, into line (cleared first): up to "\n" or
// the end, the line end not kept, a trailing "\r" dropped. Returns false when
// the descriptor ended before any byte was read. Throws ToolFailure when it
// cannot be read and UsageError when the line is too long; source names the
// descriptor in the message.
bool ReadLine(int fd, SecretBytes& line, const std::string& source) {
  line.Clear();
  bool any = false;
  for (;;) {
    char c = 0;
    int error = 0;
    const int n = platform::ReadDescriptorByte(fd, c, error);
    if (n < 0) {
      throw ToolFailure(ExitCode::Failure,
                        "cannot read the passphrase from " + source + ": " + std::strerror(error));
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

// Adds one UTF-16 unit typed at a console to line as UTF-8. A high surrogate
// waits in pending for its pair; a lone surrogate is kept as its own code
// point. Returns false when the line is full.
bool AppendTypedUnit(SecretBytes& line, char16_t unit, char16_t& pending) {
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    pending = unit;
    return true;
  }
  char32_t c = unit;
  if (unit >= 0xDC00 && unit <= 0xDFFF && pending != 0) {
    c = 0x10000 + ((static_cast<char32_t>(pending) - 0xD800) << 10) + (unit - 0xDC00);
  }
  pending = 0;
  char bytes[kMaxUtf8Bytes];
  const std::size_t n = EncodeUtf8(c, bytes);
  bool fits = true;
  for (std::size_t i = 0; i < n && fits; ++i) fits = line.Append(bytes[i]);
  platform::SecureWipe(bytes, sizeof bytes);
  return fits;
}

// One line typed at the console on standard input with echo switched off,
// into line (cleared first); the echo comes back on every path, a signal
// included. A console that gives UTF-16 units is read in them, so that what
// is typed arrives whatever the console's code page.
void ReadTerminalLine(SecretBytes& line) {
  const platform::ConsoleEchoOff echoOff;
  if (!platform::ConsoleGivesUnits()) {
    ReadLine(0, line, "the terminal");
    return;
  }
  line.Clear();
  char16_t pending = 0;
  for (;;) {
    char16_t unit = 0;
    if (!platform::ReadConsoleUnit(unit)) break;
    if (unit == u'\r') continue;
    if (unit == u'\n') break;
    if (!AppendTypedUnit(line, unit, pending)) {
      line.Clear();
      throw UsageError("the passphrase from the terminal is too long");
    }
  }
}

}  // namespace

bool StandardInputIsTerminal() noexcept { return platform::StandardInputIsConsole(); }

void ReadHiddenLine(std::string_view prompt, SecretBytes& line) {
  std::fwrite(prompt.data(), 1, prompt.size(), stderr);
  std::fflush(stderr);
  ReadTerminalLine(line);
  std::fputc('\n', stderr);
}

bool AskYesNo(std::string_view question) {
  std::fflush(stdout);
  std::fwrite(question.data(), 1, question.size(), stderr);
  std::fflush(stderr);
  SecretBytes answer;
  if (!platform::PrepareDescriptorForBytes(0) || !ReadLine(0, answer, "the terminal")) return false;
  return MeansYes(answer.View());
}

void ReadLineFromDescriptor(int fd, SecretBytes& line) {
  const std::string source = "descriptor " + std::to_string(fd);
  if (!platform::PrepareDescriptorForBytes(fd)) throw UsageError(source + " is not open");
  if (!ReadLine(fd, line, source)) throw UsageError("no passphrase could be read from " + source);
}

void ReadLineFromFile(const std::string& path, SecretBytes& line) {
  int error = 0;
  const int fd = platform::OpenDescriptorForReading(path, error);
  if (fd < 0) {
    throw UsageError("cannot open the passphrase file " + path + ": " + std::strerror(error));
  }
  bool any = false;
  try {
    any = ReadLine(fd, line, path);
  } catch (...) {
    platform::CloseDescriptor(fd);
    throw;
  }
  platform::CloseDescriptor(fd);
  if (!any) throw UsageError("the passphrase file " + path + " is empty");
}

}  // namespace rdhtool::console
