// set and get: the contact data and the other parameters of the interface.
#include <vector>

#include "commands.h"
#include "json_writer.h"
#include "parameter_names.h"
#include "text_codec.h"

namespace rdhtool {
namespace {

// An INI value of 1023 characters or more cannot be read back.
constexpr std::size_t kMaxIniValueLength = 1022;
constexpr long kMaxStatus = 127;  // the native layout keeps a signed byte

// Returns an entry of the parameter list, whose address callers keep. The search that ignores case
// serves only the hint in the message; a name in the wrong case is still refused.
const ParameterName& CheckedName(const std::string& text) {
  const std::u16string name = Utf8ToUtf16(text);
  if (const ParameterName* parameter = FindParameter(name)) return *parameter;
  std::string message = "unknown parameter '" + text + "'";
  if (const ParameterName* similar = FindParameterIgnoringCase(name)) {
    message += " (names are case-sensitive: " + Utf16ToUtf8(similar->name) + ")";
  }
  throw UsageError(message);
}

// One checked NAME=VALUE. The pointer refers to the parameter list, and the value is already in
// the UTF-16 form PutParameter takes.
struct Assignment {
  const ParameterName* parameter;
  std::u16string value;
};

// The value checks that spare the user a silent loss: characters a key
// file cannot hold, text longer than the layout keeps, a status that is no
// small number.
Assignment CheckedAssignment(const std::string& argument, KeyFileLayout layout) {
  // Only the first equals sign splits, so "UserID=a=b" sets the value "a=b". "UserID=" passes with
  // an empty value, which clears the text.
  const std::size_t equals = argument.find('=');
  if (equals == std::string::npos) throw UsageError("expected NAME=VALUE, not '" + argument + "'");
  const ParameterName& parameter = CheckedName(argument.substr(0, equals));
  const std::string nameText = Utf16ToUtf8(parameter.name);
  if (!parameter.contactValue) {
    throw UsageError(nameText +
                     " is not contact data of the key file (use convert to write a new file)");
  }
  Assignment assignment{&parameter, Utf8ToUtf16(argument.substr(equals + 1))};
  const std::u16string& value = assignment.value;
  // After this check each UTF-16 unit is one Latin-1 character, so the length checks below can
  // compare value.size() with character counts.
  if (FindUnitBeyondLatin1(value) != std::u16string::npos) {
    throw UsageError(nameText +
                     " holds a character outside ISO 8859-1, which a key file "
                     "cannot keep");
  }
  if (parameter.name == u"Status") {
    const std::string digits = Utf16ToUtf8(value);
    // Digits only, so a sign or space is refused, and at most three of them, which keeps stol in
    // range. "127" passes, "128" exceeds the limit, "1000" fails on its length.
    const bool number = !digits.empty() && digits.size() <= 3 &&
                        digits.find_first_not_of("0123456789") == std::string::npos;
    if (!number || std::stol(digits) > kMaxStatus) {
      throw UsageError("Status takes a number from 0 to " + std::to_string(kMaxStatus));
    }
  } else if (layout == KeyFileLayout::Native && value.size() > parameter.nativeWidth) {
    throw UsageError(nameText + " keeps at most " + std::to_string(parameter.nativeWidth) +
                     " characters in a native key file");
  } else if (value.size() > kMaxIniValueLength) {
    // Reached by layouts other than native, and by a native value that fits its width.
    throw UsageError(nameText + " is longer than " + std::to_string(kMaxIniValueLength) +
                     " characters");
  }
  return assignment;
}

}  // namespace

// Checks every assignment before it opens the medium or writes, so an error in the third one
// leaves the first two unwritten as well.
ExitCode RunSet(CommandContext& context) {
  const std::string& mediaId = context.Args()[0];
  const KeyFileLayout layout = DetectLayout(MediaIdPath(mediaId));
  std::vector<Assignment> assignments;
  for (std::size_t i = 1; i < context.Args().size(); ++i) {
    assignments.push_back(CheckedAssignment(context.Args()[i], layout));
  }
  // The component takes the text values of these layouts into memory only.
  if (IsReadOnlyLayout(layout)) {
    throw ToolFailure(
        ExitCode::NotSupported,
        "a " + std::string(LayoutName(layout)) +
            " key file cannot be changed; nothing was written (convert it to a native "
            "key file first)");
  }
  auto medium = context.OpenMedium(mediaId);
  // One backup ahead of the first write covers the whole set of values.
  context.BackUpBeforeChange(medium, mediaId);
  // Written in the order given: a name that appears twice ends with its last value, and the
  // message counts both.
  for (const Assignment& assignment : assignments) {
    medium->PutParameter(assignment.parameter->name, assignment.value);
  }
  context.Print("Set " + std::to_string(assignments.size()) +
                (assignments.size() == 1 ? " value" : " values") + " in " + MediaIdPath(mediaId) +
                ".\n");
  return ExitCode::Success;
}

ExitCode RunGet(CommandContext& context) {
  const std::string& mediaId = context.Args()[0];
  // Names are resolved before the medium is opened, so an unknown one fails without touching the
  // file.
  std::vector<const ParameterName*> names;
  for (std::size_t i = 1; i < context.Args().size(); ++i) {
    names.push_back(&CheckedName(context.Args()[i]));
  }
  auto medium = context.OpenMedium(mediaId);
  if (context.Json()) {
    JsonWriter json;
    json.BeginObject();
    for (const ParameterName* name : names) {
      // Members follow the order of the arguments; an empty value is written as an empty string.
      json.Key(Utf16ToUtf8(name->name)).String(ShownParameter(*medium, name->name));
    }
    json.EndObject();
    context.Print(json.Text());
    return ExitCode::Success;
  }
  std::string text;
  for (const ParameterName* name : names) {
    const std::string value = ShownParameter(*medium, name->name);
    // A single name prints the bare value, ready for use in a script. With two or more, each line
    // carries its name, as in "UserID=abc", because the values alone could not be told apart.
    text += names.size() == 1 ? value + "\n" : Utf16ToUtf8(name->name) + "=" + value + "\n";
  }
  context.Print(text);
  return ExitCode::Success;
}

}  // namespace rdhtool
