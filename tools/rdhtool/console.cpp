#include "console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "console_platform.h"
#include "failure.h"
#include "spoken_language.h"
#include "text_codec.h"

namespace rdhtool::console {

bool ReadLine(int fd, SecretBytes& line, const std::string& source) {
  line.Clear();
  bool any = false;
  for (;;) {
    char c = 0;
    const int n = platform::ReadByte(fd, c);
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
  WipeMemory(bytes, sizeof bytes);
  return fits;
}

void ReadHiddenLine(std::string_view prompt, SecretBytes& line) {
  std::fwrite(prompt.data(), 1, prompt.size(), stderr);
  std::fflush(stderr);
  platform::ReadTerminalLine(line);
  std::fputc('\n', stderr);
}

bool AskYesNo(std::string_view question) {
  std::fflush(stdout);
  std::fwrite(question.data(), 1, question.size(), stderr);
  std::fflush(stderr);
  SecretBytes answer;
  if (!platform::PrepareDescriptor(0) || !ReadLine(0, answer, "the terminal")) return false;
  return MeansYes(answer.View());
}

void ReadLineFromDescriptor(int fd, SecretBytes& line) {
  const std::string source = "descriptor " + std::to_string(fd);
  if (!platform::PrepareDescriptor(fd)) throw UsageError(source + " is not open");
  if (!ReadLine(fd, line, source)) throw UsageError("no passphrase could be read from " + source);
}

void ReadLineFromFile(const std::string& path, SecretBytes& line) {
  const int fd = platform::OpenForReading(path);
  if (fd < 0) {
    throw UsageError("cannot open the passphrase file " + path + ": " + std::strerror(errno));
  }
  bool any = false;
  try {
    any = ReadLine(fd, line, path);
  } catch (...) {
    platform::Close(fd);
    throw;
  }
  platform::Close(fd);
  if (!any) throw UsageError("the passphrase file " + path + " is empty");
}

}  // namespace rdhtool::console
