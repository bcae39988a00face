// A strict, minimal JSON reader (RFC 8259) for checking the tool's --json
// output: it accepts exactly one value with nothing but white space around
// it and throws std::runtime_error for anything malformed.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace rdhtool_test {

struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;  // strings, decoded to UTF-8
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  // The member of an object; throws when it is missing or this is no object.
  const JsonValue& operator[](const std::string& name) const;
  const JsonValue& operator[](std::size_t index) const;
};

JsonValue ParseJson(const std::string& document);

}  // namespace rdhtool_test
