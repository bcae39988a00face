/*
 * Splits profile text into lines and finds or sets the value of a key in a section. The
 * constructor takes over the buffer and Split records its lines; Value and Set both locate a key
 * through Find. Set builds a complete new text in a TextBuilder and then replaces the whole
 * object, which splits the text afresh. Lines that a change does not concern are copied with their
 * own spacing and line ends.
 */
#include "keyfile/profile_text.h"

#include <cstring>
#include <utility>

namespace vmzim::keyfile {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::size_t npos = static_cast<std::size_t>(-1);

// The byte 1A counts as space, so a last line holding nothing else is blank and a new key goes in
// before it.
bool IsProfileSpace(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\x1a';
}

std::string_view TrimLeading(std::string_view text) noexcept {
  while (!text.empty() && IsProfileSpace(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view Trim(std::string_view text) noexcept {
  text = TrimLeading(text);
  while (!text.empty() && IsProfileSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The text up to its first zero byte, as the narrow profile functions take it.
std::string_view CText(std::string_view text) noexcept { return text.substr(0, text.find('\0')); }

// Folds A to Z only, whatever the locale; other bytes must match exactly.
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

// For "name=" value is present but empty; for "name" alone it is absent.
struct ParsedLine {
  bool isSection = false;
  std::string_view name;                  // section or key name
  std::optional<std::string_view> value;  // key lines with "=" only
};

ParsedLine ParseLine(std::string_view text) noexcept {
  ParsedLine parsed;
  const std::string_view line = TrimLeading(text);
  if (!line.empty() && line.front() == '[') {
    // The last bracket closes the name and the rest of the line is ignored: "[a]b] x" names the
    // section "a]b". Without a closing bracket the line is taken as a key line.
    const std::size_t closing = line.rfind(']');
    if (closing != std::string_view::npos) {
      parsed.isSection = true;
      parsed.name = Trim(line.substr(1, closing - 1));
      return parsed;
    }
  }
  // The first "=" divides the line, so "a=b=c" has the name "a" and the value "b=c".
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    parsed.name = Trim(line);
  } else {
    parsed.name = Trim(line.substr(0, equals));
    parsed.value = Trim(line.substr(equals + 1));
  }
  return parsed;
}

// Appends to a buffer that was made large enough at the start, so that the
// text is never moved (and left unwiped) on the way.
class TextBuilder {
 public:
  explicit TextBuilder(std::size_t capacity) : bytes_(capacity) {}
  // Does not check the capacity; the caller must have counted every byte it appends.
  TextBuilder& operator<<(std::string_view text) noexcept {
    // An empty view may hold a null pointer, which memcpy must not be given.
    if (text.empty()) return *this;
    std::memcpy(bytes_.data() + size_, text.data(), text.size());
    size_ += text.size();
    return *this;
  }
  ProfileText Finish() && { return ProfileText(std::move(bytes_), size_); }

 private:
  support::SecretBuffer bytes_;
  std::size_t size_ = 0;
};

}  // namespace

// Where a key lives in the lines: its section's header (npos for no such
// section), the key's line (npos when the section lacks it) and the last
// line of the section that is not blank.
struct ProfileText::KeyPosition {
  std::size_t section = npos;
  std::size_t key = npos;
  std::size_t lastInSection = npos;
};

ProfileText::ProfileText(support::SecretBuffer content, std::size_t size)
    : content_(std::move(content)), size_(size) {
  Split();
}

// Each byte lands in the text or the end of exactly one line, which lets Set reproduce the file.
// "a\r\nb" gives "a" with the end "\r\n", then "b" with an empty end.
void ProfileText::Split() {
  lines_.clear();
  std::string_view rest = Text();
  while (!rest.empty()) {
    const std::size_t newline = rest.find('\n');
    Line line;
    if (newline == std::string_view::npos) {
      line.text = rest;
      rest = {};
    } else {
      std::size_t textEnd = newline;
      // A carriage return belongs to the line end only directly before the newline; elsewhere it
      // stays in the text.
      if (textEnd > 0 && rest[textEnd - 1] == '\r') --textEnd;
      line.text = rest.substr(0, textEnd);
      line.end = rest.substr(textEnd, newline + 1 - textEnd);
      rest.remove_prefix(newline + 1);
    }
    const ParsedLine parsed = ParseLine(line.text);
    line.isSection = parsed.isSection;
    line.blank = Trim(line.text).empty();
    line.name = parsed.name;
    line.value = parsed.value;
    lines_.push_back(line);
  }
}

ProfileText::KeyPosition ProfileText::Find(std::string_view section, std::string_view key) const {
  section = Trim(CText(section));
  key = Trim(CText(key));
  KeyPosition position;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    if (line.isSection) {
      if (position.section != npos) break;  // the first matching section counts
      // lastInSection starts at the header, so a key added to an empty section goes right below
      // it.
      if (SameName(line.name, section)) position.section = position.lastInSection = i;
      continue;
    }
    // Lines above the matching header belong to no section looked for, and blank ones do not move
    // the place for a new key.
    if (position.section == npos || line.blank) continue;
    position.lastInSection = i;
    // Of duplicate keys the first one counts.
    if (position.key == npos && SameName(line.name, key)) position.key = i;
  }
  return position;
}

std::optional<std::string_view> ProfileText::Value(std::string_view section,
                                                   std::string_view key) const {
  const KeyPosition position = Find(section, key);
  if (position.key == npos) return std::nullopt;
  // A key line without "=" reads as empty text; nullopt is kept for a key that has no line.
  std::string_view value = lines_[position.key].value.value_or(std::string_view());
  // One matching pair of quotes is taken off; a lone quote character is shorter than two and
  // stays.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return CText(value);
}

bool ProfileText::Set(std::string_view section, std::string_view key, std::string_view value) {
  section = CText(section);
  key = CText(key);
  value = TrimLeading(CText(value));
  const KeyPosition position = Find(section, key);
  if (position.key != npos) {
    const Line& found = lines_[position.key];
    // Compares with the stored text, quotes included: setting 5 where the file holds "5" in quotes
    // is a change.
    if (found.value.has_value() && *found.value == value) return false;
  }
  // Added lines follow the first line end found in the text, or CRLF when it has none.
  std::string_view eol = kCrLf;
  for (const Line& line : lines_) {
    if (!line.end.empty()) {
      eol = line.end;
      break;
    }
  }

  // The largest case is a new section: it adds the two brackets, one "=" and up to three line ends
  // to the old text, the names and the value, so the 8 spare bytes cover the 3 needed.
  TextBuilder out(size_ + section.size() + key.size() + value.size() + 8 + 3 * eol.size());
  if (position.section == npos) {
    out << Text();
    // An unfinished last line is ended first, or the new header would run on from it.
    if (!lines_.empty() && lines_.back().end.empty()) out << eol;
    out << "[" << section << "]" << eol << key << "=" << value << eol;
  } else {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      const Line& line = lines_[i];
      if (i == position.key) {
        // Keeps the file's spelling of the key but drops the spaces around it: "  Key = 1" becomes
        // "Key=2".
        out << line.name << "=" << value << (line.end.empty() ? eol : line.end);
        continue;
      }
      out << line.text << line.end;
      // Adds the key after the section's last line that is not blank, so blank lines before the
      // next header stay below it.
      if (position.key == npos && i == position.lastInSection) {
        // "[a]\nk=1" with m set to 2 becomes "[a]\nk=1\nm=2\n".
        if (line.end.empty()) out << eol;
        out << key << "=" << value << eol;
      }
    }
  }
  *this = std::move(out).Finish();
  return true;
}

}  // namespace vmzim::keyfile
