/*
 * Keeps the next signature counter of each contact in a map that mirrors a text file. Load must
 * run first: without it the map is empty, Next answers 1, and the next Store would replace the
 * file without the other contacts' lines. Reserve and Raise both go through Store, which writes
 * the file before it changes the map. Format and Parse define the text form, with escaping that
 * keeps spaces free to separate the fields.
 */
#include "signature_counter.h"

#include <charconv>
#include <limits>
#include <string_view>

#include "facts/hex_digits.h"
#include "token_failure.h"

namespace vmzim::gwen {
namespace {

// A counter file holds a few lines per contact; anything larger is no
// counter file.
constexpr std::size_t kMaxCounterFileSize = 64 * 1024;
// Written anew with every store. Parse skips comment lines without keeping them, so remarks added
// by hand are lost at the next store.
constexpr std::string_view kHeader =
    "# Signature counters of the key file beside this file (NEXT BANKCODE USERID).\n"
    "# Never lower a counter: the bank refuses a counter it has seen.\n";

class StringContent final : public platform::ContentBuffer {
 public:
  char* Reserve(std::size_t n) override {
    text.resize(n);
    return text.data();
  }
  // n must not exceed the reserved size: growing could allocate and throw, which ends the program
  // in a noexcept function.
  void Keep(std::size_t n) noexcept override { text.resize(n); }
  std::string text;
};

// The space falls outside the range and is therefore escaped, which is what lets Parse split a
// line at spaces. The parameter is unsigned so that bytes from 0x80 up do not compare as negative.
bool Plain(unsigned char byte) noexcept { return byte >= '!' && byte <= '~' && byte != '%'; }

// "A B" becomes "A%20B".
void AppendEscaped(std::string& out, std::string_view value) {
  if (value.empty()) {
    out += '%';  // an empty value: a lone mark keeps the field
    return;
  }
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (Plain(byte)) {
      out += c;
    } else {
      out += '%';
      out += facts::HighHexDigit(byte);
      out += facts::LowHexDigit(byte);
    }
  }
}

// The inverse of AppendEscaped; false for a field it cannot have written.
bool Unescape(std::string_view field, std::string& value) {
  value.clear();
  if (field == "%") return true;
  // Two spaces in a row or one at the line's end produce an empty field; an empty value would have
  // been written as "%".
  if (field.empty()) return false;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      if (!Plain(static_cast<unsigned char>(field[i]))) return false;
      value += field[i];
      continue;
    }
    // Both digits must lie inside the field: "%2" has size 2, so index 2 is already outside.
    if (i + 2 >= field.size()) return false;
    const int high = facts::HexDigitValue(static_cast<unsigned char>(field[i + 1]));
    const int low = facts::HexDigitValue(static_cast<unsigned char>(field[i + 2]));
    if (high < 0 || low < 0) return false;
    value += static_cast<char>(high << 4 | low);
    // Skips the two digits; the loop's own step passes the mark.
    i += 2;
  }
  return true;
}

[[noreturn]] void Damaged(const std::string& path) {
  throw TokenFailure(GWEN_ERROR_BAD_DATA,
                     "the signature counter file " + path +
                         " is damaged; repair it by hand (never lower a counter)");
}

}  // namespace

std::string SignatureCounterPath(const std::string& keyFilePath) {
  return keyFilePath + ".signature-counter";
}

SignatureCounters::SignatureCounters(platform::FileSystem& files, const std::string& keyFilePath)
    : files_(files), path_(SignatureCounterPath(keyFilePath)) {}

std::string SignatureCounters::Format(const std::map<ContactName, std::uint32_t>& counters) {
  std::string content(kHeader);
  // The map's order sorts the lines by bank code, then user id, so equal counters give equal
  // content.
  for (const auto& [contact, next] : counters) {
    content += std::to_string(next);
    content += ' ';
    AppendEscaped(content, contact.bankCode);
    content += ' ';
    AppendEscaped(content, contact.userId);
    content += '\n';
  }
  return content;
}

// After false, counters may hold the lines read before the bad one and must not be used.
bool SignatureCounters::Parse(std::string_view content,
                              std::map<ContactName, std::uint32_t>& counters) {
  counters.clear();
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    if (end == std::string_view::npos) return false;  // a cut last line
    const std::string_view line = content.substr(0, end);
    content.remove_prefix(end + 1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    // Exactly two spaces are allowed, so a missing or an extra field counts as damage.
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) {
      return false;
    }
    const std::string_view number = line.substr(0, first);
    std::uint32_t next = 0;
    const auto [rest, error] = std::from_chars(number.data(), number.data() + number.size(), next);
    // The whole field must be a number: 4294967296 overflows and "7x" leaves a rest. An empty
    // field already fails with an error, so front() is not reached for it.
    if (error != std::errc() || rest != number.data() + number.size() || next == 0 ||
        number.front() == '0') {
      return false;
    }
    ContactName contact;
    // In "7 12345678 A%20B" the spaces are at 1 and 10, so the bank code is the 8 characters from
    // 2 and the user id decodes to "A B".
    if (!Unescape(line.substr(first + 1, second - first - 1), contact.bankCode) ||
        !Unescape(line.substr(second + 1), contact.userId)) {
      return false;
    }
    // With two lines for one contact, picking either could bring back a used counter.
    if (!counters.emplace(std::move(contact), next).second) return false;  // one line each
  }
  return true;
}

void SignatureCounters::Load() {
  StringContent content;
  const platform::Win32Code code = files_.ReadContent(path_, kMaxCounterFileSize, content);
  counters_.clear();
  // Only this code means no counters yet. Treating other failures the same way would restart
  // contacts at 1.
  if (code == platform::win32::kFileNotFound) return;
  if (code == platform::win32::kFileTooLarge) Damaged(path_);
  if (code != 0) {
    throw TokenFailure(GWEN_ERROR_IO, "the signature counter file " + path_ +
                                          " cannot be read (error " + std::to_string(code) + ")");
  }
  if (!Parse(content.text, counters_)) Damaged(path_);
}

std::uint32_t SignatureCounters::Next(const ContactName& contact) const {
  const auto found = counters_.find(contact);
  return found == counters_.end() ? 1 : found->second;
}

std::uint32_t SignatureCounters::Reserve(const ContactName& contact) {
  const std::uint32_t next = Next(contact);
  // Adding 1 to the maximum would wrap to 0, which Parse refuses.
  if (next == std::numeric_limits<std::uint32_t>::max()) {
    throw TokenFailure(GWEN_ERROR_GENERIC,
                       "the signature counter is exhausted: the key needs a key change");
  }
  // Store throws before the number is returned. With 7 as next, 8 is on disk before the caller
  // gets 7.
  Store(contact, next + 1);
  return next;
}

void SignatureCounters::Raise(const ContactName& contact, std::uint32_t next) {
  if (next < Next(contact)) {
    throw TokenFailure(GWEN_ERROR_INVALID, "the signature counter can only go up (next is " +
                                               std::to_string(Next(contact)) + ")");
  }
  // An equal value needs no write, so raising an unknown contact to 1 adds no line.
  if (next != Next(contact)) Store(contact, next);
}

void SignatureCounters::Store(const ContactName& contact, std::uint32_t next) {
  // The change is made on a copy, which becomes the current map only after the file was replaced;
  // a failed write leaves the old counters in force.
  std::map<ContactName, std::uint32_t> changed = counters_;
  changed[contact] = next;
  const platform::Win32Code code = files_.ReplaceContent(path_, Format(changed));
  if (code != 0) {
    throw TokenFailure(GWEN_ERROR_WRITE, "the signature counter file " + path_ +
                                             " cannot be written (error " + std::to_string(code) +
                                             ")");
  }
  counters_ = std::move(changed);
}

}  // namespace vmzim::gwen
