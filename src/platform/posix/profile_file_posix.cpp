// Profile files on POSIX, with the behaviour of the Windows profile
// functions that the INI key files depend on:
// - a line is "[name]" (a section header: the text between "[" and the
//   last "]"), "name=value", or a name alone (a key with the empty value);
//   names and values are read without surrounding white space, names match
//   without regard to the case of ASCII letters, the first matching section
//   and the first matching key in it count;
// - a value in matching single or double quotes is read without them;
// - a write strips the value's leading white space, replaces the key's line
//   as "name=value" or adds the key after the last line of its section (the
//   section, or the file, is created at the end when missing), and leaves
//   every other line and its line end as it was; new lines end like the
//   file's first line (CR LF in a new file); a write that changes nothing
//   leaves the file untouched.
// A changed file is written to a temporary file in the same folder with the
// original's mode and owner (0600 for a new file) and renamed over it, so a
// crash leaves either the old or the new file, never half of one. A file
// held by an exclusive FileHandle is not written (ERROR_SHARING_VIOLATION).
#include "platform/profile_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/posix/win32_error.h"
#include "platform/secure_memory.h"
#include "support/hresult.h"

namespace platform {

namespace {

constexpr mode_t kNewProfileMode = 0600;
constexpr std::string_view kCrLf = "\r\n";

bool IsProfileSpace(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\x1a';
}

std::string_view Trim(std::string_view text) noexcept {
  while (!text.empty() && IsProfileSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsProfileSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view TrimLeading(std::string_view text) noexcept {
  while (!text.empty() && IsProfileSpace(text.front())) text.remove_prefix(1);
  return text;
}

// The text up to its first zero byte, as the narrow profile functions take it.
std::string_view CText(const std::string& text) noexcept { return std::string_view(text.c_str()); }

char LowerAscii(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// One line of the file: its text and its line end ("\r\n", "\n" or none).
struct Line {
  std::string_view text;
  std::string_view end;
};

struct ParsedLine {
  bool isSection = false;
  std::string_view name;                  // section or key name
  std::optional<std::string_view> value;  // key lines with "=" only
};

std::vector<Line> SplitLines(std::string_view content) {
  std::vector<Line> lines;
  while (!content.empty()) {
    const std::size_t newline = content.find('\n');
    if (newline == std::string_view::npos) {
      lines.push_back({content, {}});
      break;
    }
    std::size_t textEnd = newline;
    if (textEnd > 0 && content[textEnd - 1] == '\r') --textEnd;
    lines.push_back({content.substr(0, textEnd), content.substr(textEnd, newline + 1 - textEnd)});
    content.remove_prefix(newline + 1);
  }
  return lines;
}

ParsedLine ParseLine(std::string_view text) noexcept {
  ParsedLine parsed;
  const std::string_view line = TrimLeading(text);
  if (!line.empty() && line.front() == '[') {
    const std::size_t closing = line.rfind(']');
    if (closing != std::string_view::npos) {
      parsed.isSection = true;
      parsed.name = Trim(line.substr(1, closing - 1));
      return parsed;
    }
  }
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    parsed.name = Trim(line);
  } else {
    parsed.name = Trim(line.substr(0, equals));
    parsed.value = Trim(line.substr(equals + 1));
  }
  return parsed;
}

bool IsBlank(const Line& line) noexcept { return Trim(line.text).empty(); }

// Where a key lives in the lines: its section's header (npos for no such
// section), the key's line (npos when the section lacks it) and the last
// line that is not blank in the section.
struct KeyPosition {
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  std::size_t section = npos;
  std::size_t key = npos;
  std::size_t lastInSection = npos;
};

KeyPosition FindKey(const std::vector<Line>& lines, std::string_view section,
                    std::string_view key) {
  section = Trim(section);
  key = Trim(key);
  KeyPosition position;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ParsedLine parsed = ParseLine(lines[i].text);
    if (parsed.isSection) {
      if (position.section != KeyPosition::npos) break;  // the first matching section counts
      if (SameName(parsed.name, section)) position.section = position.lastInSection = i;
      continue;
    }
    if (position.section == KeyPosition::npos || IsBlank(lines[i])) continue;
    position.lastInSection = i;
    if (position.key == KeyPosition::npos && SameName(parsed.name, key)) position.key = i;
  }
  return position;
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) noexcept {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Owns a descriptor.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) noexcept : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const noexcept { return fd_; }
  bool IsOpen() const noexcept { return fd_ >= 0; }
  void Reset(int fd = -1) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// File contents: INI key files hold private keys in plain text, so every
// copy is wiped when dropped.
class WipedText {
 public:
  WipedText() = default;
  ~WipedText() { Clear(); }
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
  std::string& Text() noexcept { return text_; }
  const std::string& Text() const noexcept { return text_; }
  void Clear() noexcept {
    SecureWipe(text_.data(), text_.size());
    text_.clear();
  }

 private:
  std::string text_;
};

// Reads the whole file; false with errno set on failure.
bool ReadAll(int fd, WipedText& content) {
  content.Clear();
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    content.Text().reserve(static_cast<std::size_t>(info.st_size));
  }
  // Wiped however the read ends, a failed allocation included.
  struct Chunk {
    char bytes[4096];
    ~Chunk() { SecureWipe(bytes, sizeof bytes); }
  } chunkBuffer;
  char* const chunk = chunkBuffer.bytes;
  constexpr std::size_t kChunkBytes = sizeof chunkBuffer.bytes;
  for (;;) {
    const ssize_t got = ::read(fd, chunk, kChunkBytes);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    if (content.Text().size() + static_cast<std::size_t>(got) > content.Text().capacity()) {
      // Grows without leaving the old storage unwiped.
      std::string grown;
      grown.reserve(2 * (content.Text().size() + static_cast<std::size_t>(got)));
      grown = content.Text();
      content.Clear();
      content.Text().swap(grown);
    }
    content.Text().append(chunk, static_cast<std::size_t>(got));
  }
}

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t put = ::write(fd, content.data(), content.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// The path that a write replaces: the target of a symbolic link, so that
// the link stays; the path itself when it does not exist.
std::string ReplacedPath(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string target(resolved);
  ::free(resolved);
  return target;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file as it is now, locked against the exclusive FileHandles of this
// and other processes while it is replaced.
struct CurrentFile {
  Descriptor fd;  // closed when the file does not exist yet
  WipedText content;
  struct stat info {};
};

// Opens, locks and reads path; returns the Win32 code of a failure.
std::uint32_t OpenCurrent(const std::string& path, CurrentFile& current) {
  // A writer that renamed its new file over path meanwhile leaves us holding
  // the old one: open again until the locked file is the one path names.
  for (int attempt = 0; attempt < 8; ++attempt) {
    current.fd.Reset(OpenRetrying(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!current.fd.IsOpen()) {
      const std::uint32_t code = posix::Win32ErrorForPath(errno, path);
      if (code == win32::kFileNotFound) {
        current.content.Clear();
        return 0;  // a new file
      }
      return code;
    }
    if (::fstat(current.fd.Get(), &current.info) != 0) return posix::LastWin32Error();
    if (!S_ISREG(current.info.st_mode)) return win32::kAccessDenied;
    if (::flock(current.fd.Get(), LOCK_EX | LOCK_NB) != 0) return posix::LastWin32Error();
    struct stat named {};
    if (::stat(path.c_str(), &named) == 0 && named.st_dev == current.info.st_dev &&
        named.st_ino == current.info.st_ino) {
      if (!ReadAll(current.fd.Get(), current.content)) return posix::LastWin32Error();
      return 0;
    }
  }
  return win32::kSharingViolation;
}

// Writes content to a new file beside path and renames it over path.
std::uint32_t Replace(const std::string& path, const CurrentFile& current,
                      std::string_view content) {
  std::string temporary = path + ".XXXXXX";
  Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));  // mode 0600
  if (!fd.IsOpen()) return posix::Win32ErrorForPath(errno, temporary);
  std::uint32_t code = 0;
  if (current.fd.IsOpen()) {
    // The replacement keeps the original's mode, and its owner where we may
    // set it (otherwise the replacement is ours).
    const bool ownerKept = ::fchown(fd.Get(), current.info.st_uid, current.info.st_gid) == 0;
    static_cast<void>(ownerKept);
    if (::fchmod(fd.Get(), current.info.st_mode & 07777) != 0) code = posix::LastWin32Error();
  }
  if (code == 0 && !WriteAll(fd.Get(), content)) code = posix::LastWin32Error();
  if (code == 0 && ::fsync(fd.Get()) != 0) code = posix::LastWin32Error();
  fd.Reset();
  if (code == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) code = posix::LastWin32Error();
  if (code != 0) {
    ::unlink(temporary.c_str());
    return code;
  }
  // The rename itself reaches the disk with the folder.
  Descriptor folder(OpenRetrying(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.IsOpen()) ::fsync(folder.Get());
  return 0;
}

// The line end of new lines: that of the file's first line, CR LF if none.
std::string_view LineEndOf(const std::vector<Line>& lines) noexcept {
  for (const Line& line : lines) {
    if (!line.end.empty()) return line.end;
  }
  return kCrLf;
}

// Sets out to the new content; false when the write changes nothing.
bool Edit(const std::string& content, std::string_view section, std::string_view key,
          std::string_view value, std::string& out) {
  const std::vector<Line> lines = SplitLines(content);
  const KeyPosition position = FindKey(lines, section, key);
  const std::string_view eol = LineEndOf(lines);

  // Room for everything, so that the text is never moved unwiped.
  out.reserve(content.size() + section.size() + key.size() + value.size() + 16);
  auto appendKey = [&](std::string_view name, std::string_view end) {
    out.append(name).append("=").append(value).append(end);
  };

  if (position.section == KeyPosition::npos) {
    out.append(content);
    if (!lines.empty() && lines.back().end.empty()) out.append(eol);
    out.append("[").append(section).append("]").append(eol);
    appendKey(key, eol);
    return true;
  }
  if (position.key != KeyPosition::npos) {
    const ParsedLine found = ParseLine(lines[position.key].text);
    if (found.value.has_value() && *found.value == value) return false;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (i == position.key) {
      appendKey(ParseLine(line.text).name, line.end.empty() ? eol : line.end);
      continue;
    }
    out.append(line.text).append(line.end);
    if (position.key == KeyPosition::npos && i == position.lastInSection) {
      if (line.end.empty()) out.append(eol);
      appendKey(key, eol);
    }
  }
  return true;
}

}  // namespace

std::size_t ReadProfileValue(const std::string& path, const std::string& section,
                             const std::string& key, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  buffer[0] = '\0';
  Descriptor fd(OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.IsOpen()) return 0;
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  WipedText content;
  if (!ReadAll(fd.Get(), content)) return 0;

  const std::vector<Line> lines = SplitLines(content.Text());
  const KeyPosition position = FindKey(lines, CText(section), CText(key));
  if (position.key == KeyPosition::npos) return 0;
  std::string_view value = ParseLine(lines[position.key].text).value.value_or(std::string_view());
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  value = value.substr(0, value.find('\0'));
  const std::size_t count = value.size() < size - 1 ? value.size() : size - 1;
  if (count != 0) std::memcpy(buffer, value.data(), count);  // an empty value may have no data
  buffer[count] = '\0';
  return count;
}

std::uint32_t WriteProfileValue(const std::string& path, const std::string& section,
                                const std::string& key, const std::string& value) {
  const std::string target = ReplacedPath(path);
  CurrentFile current;
  if (const std::uint32_t code = OpenCurrent(target, current); code != 0) return code;
  WipedText edited;
  if (!Edit(current.content.Text(), CText(section), CText(key), TrimLeading(CText(value)),
            edited.Text())) {
    return 0;
  }
  return Replace(target, current, edited.Text());
}

}  // namespace platform
