/*
 * Turns a JSON text into a tree of JsonValue by recursive descent and gives checked lookups into
 * that tree. ParseJson sets a Parser on the text; Document reads one value and then insists on the
 * end, while Value calls itself for items and members. They all share one cursor, pos_, which
 * moves only forward, so no step is ever undone. Syntax errors carry the cursor's offset, and a
 * failed lookup throws as well instead of giving a default.
 */
#include "rdhtool/json_value.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace rdhtool_test {
namespace {

class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  JsonValue Document() {
    JsonValue value = Value();
    SkipSpace();
    if (pos_ != text_.size()) Fail("text after the value");
    return value;
  }

 private:
  // The offset is where the cursor stands, which can be past the culprit: a bad escape has already
  // been read when it is reported.
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(pos_));
  }
  void SkipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' ||
                                   text_[pos_] == '\r' || text_[pos_] == '\t')) {
      ++pos_;
    }
  }
  // White space is consumed even when the answer is false, so callers may try one character after
  // another.
  bool Take(char c) {
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) Fail(std::string("expected '") + c + "'");
  }
  // No check of what follows: for truex the x is left over and the caller's next step rejects it.
  // Near the end compare sees a shorter piece, so tru is simply unequal.
  bool Word(const char* word) {
    const std::string w = word;
    if (text_.compare(pos_, w.size(), w) != 0) return false;
    pos_ += w.size();
    return true;
  }

  JsonValue Value() {
    SkipSpace();
    if (pos_ >= text_.size()) Fail("missing value");
    JsonValue value;
    const char c = text_[pos_];
    if (c == '{') {
      ++pos_;
      value.kind = JsonValue::Kind::Object;
      // Empty objects are settled before the loop, because the loop demands a name after each
      // comma; {"a":1,} therefore fails in String.
      if (Take('}')) return value;
      do {
        // String doesn't skip white space itself and wants the quote at the cursor.
        SkipSpace();
        const std::string name = String();
        Expect(':');
        // A repeated name makes emplace return false, which is an error here rather than a silent
        // choice of one value.
        if (!value.members.emplace(name, Value()).second) Fail("duplicate member " + name);
      } while (Take(','));
      Expect('}');
    } else if (c == '[') {
      ++pos_;
      value.kind = JsonValue::Kind::Array;
      if (Take(']')) return value;
      do {
        value.items.push_back(Value());
      } while (Take(','));
      Expect(']');
    } else if (c == '"') {
      value.kind = JsonValue::Kind::String;
      value.text = String();
    } else if (Word("true")) {
      value.kind = JsonValue::Kind::Bool;
      value.boolean = true;
    } else if (Word("false")) {
      value.kind = JsonValue::Kind::Bool;
    } else if (Word("null")) {
      value.kind = JsonValue::Kind::Null;
    } else {
      // Whatever starts no other kind ends up here, so a stray letter is reported as a bad number.
      value.kind = JsonValue::Kind::Number;
      value.number = Number();
    }
    return value;
  }

  double Number() {
    const std::size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    if (pos_ >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[pos_])))
      Fail("bad number");
    // After a leading 0 no more digits are taken: 01 leaves the 1 behind for the caller to refuse.
    if (text_[pos_] == '0') {
      ++pos_;
    } else {
      while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }
    return std::strtod(text_.substr(start, pos_ - start).c_str(), nullptr);
  }

  // Spreads the code over one to three bytes: 0xE4 becomes C3 A4, and 0x20AC becomes E2 82 AC.
  void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::string String() {
    if (pos_ >= text_.size() || text_[pos_] != '"') Fail("expected a string");
    ++pos_;
    std::string out;
    for (;;) {
      if (pos_ >= text_.size()) Fail("unterminated string");
      const char c = text_[pos_++];
      if (c == '"') return out;
      // Without the cast, bytes from 0x80 up would be negative where char is signed and be refused
      // as control characters.
      if (static_cast<unsigned char>(c) < 0x20) Fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) Fail("unterminated escape");
      const char e = text_[pos_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          if (pos_ + 4 > text_.size()) Fail("short \\u escape");
          const std::string hex = text_.substr(pos_, 4);
          // Checked first because std::stoul would also accept blanks, a sign or a 0x prefix.
          if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            Fail("bad \\u escape");
          AppendUtf8(out, static_cast<unsigned>(std::stoul(hex, nullptr, 16)));
          pos_ += 4;
          break;
        }
        default:
          Fail("bad escape");
      }
    }
  }

  // Only a reference, so the text must outlive the parser; ParseJson uses it up within one
  // expression.
  const std::string& text_;
  std::size_t pos_ = 0;
};

}  // namespace

// The result refers into this value. On a temporary, as in ParseJson(text)["exit"].number, it must
// be used before the full expression ends.
const JsonValue& JsonValue::operator[](const std::string& name) const {
  if (kind != Kind::Object) throw std::runtime_error("JSON: not an object when looking up " + name);
  const auto found = members.find(name);
  if (found == members.end()) throw std::runtime_error("JSON: no member " + name);
  return found->second;
}

const JsonValue& JsonValue::operator[](std::size_t index) const {
  if (kind != Kind::Array || index >= items.size()) throw std::runtime_error("JSON: no item");
  return items[index];
}

JsonValue ParseJson(const std::string& document) { return Parser(document).Document(); }

}  // namespace rdhtool_test
