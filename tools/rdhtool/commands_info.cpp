// info and iniletter: what a key file holds, for the person and for the bank.
#include <algorithm>
#include <ctime>
#include <vector>

#include "platform/local_time.h"
#include "commands.h"
#include "hex_text.h"
#include "ini_letter.h"
#include "json_writer.h"
#include "key_ids.h"
#include "key_state.h"
#include "parameter_names.h"
#include "suggested_commands.h"
#include "text_codec.h"
#include "text_table.h"

namespace rdhtool {
namespace {

// Two commands that report what a key file holds without changing a key. RunInfo opens the medium,
// gathers contacts, parameters and keys into plain structs, and hands them to one of two
// formatters, InfoText or InfoJson, so both outputs come from the same readings. RunIniLetter
// gathers the user's filled key slots with their hashes and prints either JSON or a letter to
// sign. The readers share the medium's selected contact: ReadContacts moves it while it walks the
// file and must put it back, because ReadParameters reads whatever contact is selected.
constexpr std::u16string_view kContactIndex = u"ContactIndex";
constexpr std::u16string_view kContactCapacity = u"ContactCapacity";
// The contact values info lists for each contact of a multi-contact file.
constexpr std::u16string_view kContactColumns[] = {u"UserID", u"CustomerID", u"BankCode",
                                                   u"CountryCode", u"BankUserID"};

// For text output only; the JSON writers pass an empty value on as an empty string.
std::string Shown(const std::string& value) { return value.empty() ? "(none)" : value; }

// strtol stops at the first character that is no digit and gives 0 when there is no number at all,
// so an empty ContactCapacity counts as 0 and ReadContacts takes the file for one without several
// contacts.
long ToNumber(const std::u16string& text) {
  return std::strtol(Utf16ToUtf8(text).c_str(), nullptr, 10);
}

// The pointer refers to an entry of the list behind AllParameters, which has to outlive these
// values.
struct ParameterValue {
  const ParameterName* parameter;
  std::string value;
};

// Reads through the selected contact, so contact data here is that of the current contact, not of
// the whole file.
std::vector<ParameterValue> ReadParameters(MediumClient& medium) {
  std::vector<ParameterValue> values;
  for (const ParameterName& parameter : AllParameters()) {
    values.push_back({&parameter, ShownParameter(medium, parameter.name)});
  }
  return values;
}

struct ContactSummary {
  long index;  // counting from 1
  bool current;
  // One value for each entry of kContactColumns, in the same order; the text header and the JSON
  // names are matched to them by position alone.
  std::vector<std::string> values;  // kContactColumns
};

// Every contact of the file, in order; the current contact stays selected.
std::vector<ContactSummary> ReadContacts(MediumClient& medium) {
  const long capacity = ToNumber(medium.GetParameter(kContactCapacity));
  // ContactIndex reads one lower than it is written: a reading of 0 makes current 1, which matches
  // the loop's first index and is also the number written back at the end.
  const long current = ToNumber(medium.GetParameter(kContactIndex)) + 1;
  std::vector<ContactSummary> contacts;
  // Returns before the selection is touched. The empty list makes InfoText leave out the contact
  // table and InfoJson write an empty array.
  if (capacity <= 1) return contacts;
  for (long index = 1; index <= capacity; ++index) {
    // Selecting the contact comes first, since the GetParameter calls below answer for the contact
    // selected at that moment.
    medium.PutParameter(kContactIndex, BytesToUnits(std::to_string(index)));
    ContactSummary contact{index, index == current, {}};
    for (const std::u16string_view name : kContactColumns) {
      contact.values.push_back(Utf16ToUtf8(medium.GetParameter(name)));
    }
    contacts.push_back(std::move(contact));
  }
  // Without this the last contact would stay selected, and RunInfo, which reads the parameters
  // next, would show that contact's data as the current one.
  medium.PutParameter(kContactIndex, BytesToUnits(std::to_string(current)));
  return contacts;
}

// Empty slots are kept in the list; the formatters decide how to show them.
std::vector<KeyInfo> ReadKeys(MediumClient& medium) {
  std::vector<KeyInfo> keys;
  for (const KeyRole& key : AllKeys()) keys.push_back(medium.ReadKey(key.keyId));
  return keys;
}

// 96 bytes of modulus as lines of 32 bytes.
std::string ModulusLines(const std::string& modulusHex, std::size_t indent) {
  std::string text;
  // Two hex digits make a byte, so 64 digits are 32 bytes: 192 digits give three lines. substr
  // stops at the end of the text, so a shorter modulus just ends in a shorter line, and an empty
  // one gives no line.
  for (std::size_t i = 0; i < modulusHex.size(); i += 64) {
    text += std::string(indent, ' ') + modulusHex.substr(i, 64) + "\n";
  }
  return text;
}

// Lays out the readings for a person: contact data, medium data, the contacts if there are
// several, the key table and, on request, the moduli. It works on the gathered values alone and
// never goes back to the medium.
std::string InfoText(const std::string& mediaId, KeyFileLayout layout,
                     const std::vector<ParameterValue>& parameters,
                     const std::vector<ContactSummary>& contacts, const std::vector<KeyInfo>& keys,
                     bool withModulus) {
  std::string text = "Key file  " + MediaIdPath(mediaId) + "\nLayout    " +
                     LayoutTitle(layout, MediaIdPath(mediaId));
  if (!LayoutAbilities(layout).empty()) text += " (" + std::string(LayoutAbilities(layout)) + ")";
  text += "\n\nContact data\n";
  TextTable contactTable;
  TextTable mediumTable;
  // The width is taken over all names, not per table, because the contact and medium tables are
  // rendered separately and would otherwise start their value columns at different places.
  std::size_t nameWidth = 0;
  for (const ParameterValue& value : parameters)
    nameWidth = std::max(nameWidth, value.parameter->name.size());
  for (const ParameterValue& value : parameters) {
    TextTable& table = value.parameter->contactValue ? contactTable : mediumTable;
    std::string name = Utf16ToUtf8(value.parameter->name);
    name.resize(nameWidth, ' ');  // both tables in the same columns
    table.AddRow({name, Shown(value.value)});
  }
  text += contactTable.Render(2) + "\nMedium\n" + mediumTable.Render(2);

  if (!contacts.empty()) {
    text += "\nContacts (* current; select one with ?ContactIndex=N)\n";
    TextTable table({false, true});
    // The first column has no title; it holds the star of the current contact. The titles after
    // "#" must follow the order in which ReadContacts filled the values.
    std::vector<std::string> header = {"", "#"};
    for (const std::u16string_view name : kContactColumns) header.push_back(Utf16ToUtf8(name));
    table.AddRow(header);
    for (const ContactSummary& contact : contacts) {
      std::vector<std::string> row = {contact.current ? "*" : "", std::to_string(contact.index)};
      for (const std::string& value : contact.values) row.push_back(Shown(value));
      table.AddRow(row);
    }
    text += table.Render(2);
  }

  text += "\nKeys\n";
  // The flags are true for the number columns Id, No. and Ver., in the order of the titles below;
  // a new column needs its flag at the same position.
  TextTable table({true, false, false, true, true, false});
  table.AddRow({"Id", "Role", "Status", "No.", "Ver.", "Fingerprint (RIPEMD-160)"});
  for (const KeyInfo& key : keys) {
    // An empty slot still gets its row, with dashes, so that the reader sees which roles have no
    // key.
    const bool empty = key.status == kStatusEmpty;
    table.AddRow({std::to_string(key.keyId), std::string(KeyRoleName(key.keyId)),
                  StatusWord(key.status), empty ? "-" : std::to_string(key.number),
                  empty ? "-" : std::to_string(key.version),
                  empty ? "-" : Shown(ModulusFingerprint(key.modulusHex))});
  }
  text += table.Render(2);
  if (withModulus) {
    for (const KeyInfo& key : keys) {
      // An empty slot has no modulus to list, so its heading is left out as well.
      if (key.status == kStatusEmpty) continue;
      text += "\nModulus of " + KeyLabel(key.keyId) + "\n" + ModulusLines(key.modulusHex, 2);
    }
  }
  return text;
}

// Writes one object into the array InfoJson has open. The status goes out both as number and as
// word; number and version are written as read even for an empty slot, while fingerprint and
// modulus then become null.
void WriteKeyJson(JsonWriter& json, const KeyInfo& key, bool withModulus) {
  json.BeginObject()
      .Key("keyId")
      .Number(key.keyId)
      .Key("role")
      .String(KeyRoleName(key.keyId))
      .Key("status")
      .Number(key.status)
      .Key("statusText")
      .String(StatusWord(key.status))
      .Key("number")
      .Number(key.number)
      .Key("version")
      .Number(key.version);
  const std::string fingerprint =
      key.status == kStatusEmpty ? "" : ModulusFingerprint(key.modulusHex);
  json.Key("fingerprint");
  // Null covers both cases: an empty slot, and a key for which ModulusFingerprint gave no text.
  if (fingerprint.empty()) {
    json.Null();
  } else {
    json.String(fingerprint);
  }
  // Without the option the member is missing altogether, so a null modulus always means an empty
  // slot and not a modulus left out.
  if (withModulus) {
    // An empty key has no modulus, not one of 96 zero bytes.
    json.Key("modulus");
    if (key.status == kStatusEmpty) {
      json.Null();
    } else {
      json.String(key.modulusHex);
    }
  }
  json.EndObject();
}

// Same readings as InfoText, but the member set is steadier: contacts is always an array, possibly
// empty, and missing values stay empty strings instead of "(none)".
std::string InfoJson(const std::string& mediaId, KeyFileLayout layout,
                     const std::vector<ParameterValue>& parameters,
                     const std::vector<ContactSummary>& contacts, const std::vector<KeyInfo>& keys,
                     bool withModulus) {
  JsonWriter json;
  json.BeginObject()
      .Key("mediaId")
      .String(mediaId)
      .Key("path")
      .String(MediaIdPath(mediaId))
      .Key("layout")
      .String(LayoutName(layout));
  // Only a standard key file has a profile; for other layouts the member is absent, not null.
  if (layout == KeyFileLayout::Standard) {
    json.Key("profile").Number(StandardProfileOf(MediaIdPath(mediaId)));
  }
  json.Key("parameters").BeginObject();
  for (const ParameterValue& value : parameters) {
    json.Key(Utf16ToUtf8(value.parameter->name)).String(value.value);
  }
  json.EndObject().Key("contacts").BeginArray();
  for (const ContactSummary& contact : contacts) {
    json.BeginObject().Key("index").Number(contact.index).Key("current").Bool(contact.current);
    // Indexing kContactColumns by i relies on ReadContacts having pushed exactly one value per
    // column.
    for (std::size_t i = 0; i < contact.values.size(); ++i) {
      json.Key(Utf16ToUtf8(kContactColumns[i])).String(contact.values[i]);
    }
    json.EndObject();
  }
  json.EndArray().Key("keys").BeginArray();
  for (const KeyInfo& key : keys) WriteKeyJson(json, key, withModulus);
  json.EndArray().EndObject();
  return json.Text();
}

std::string Today() {
  const std::tm local = vmzim::platform::LocalTime(std::time(nullptr));
  // A four-digit year gives ten characters and the terminating null, which fit into 16 bytes. A
  // longer format needs a larger buffer, since strftime leaves the content undefined when the text
  // does not fit.
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

// One key as the letter needs it: modulus holds the bytes of key.modulusHex, and hash is taken
// over the public exponent and those bytes. Both output forms read from here, so they cannot
// differ in the hash.
struct IniLetterKey {
  KeyInfo key;
  std::vector<std::uint8_t> modulus;
  Ripemd160Digest hash;
};

// Private keys that others may read: an INI file's are in the clear, and any
// key file that other users can read gives them at least the encrypted keys
// to try passphrases on.
void WarnAboutExposure(CommandContext& context, const std::string& path, KeyFileLayout layout,
                       MediumClient& medium) {
  // An empty command is taken to mean that other users have no access to the file, so it serves as
  // the test as well as the advice.
  const std::string makePrivate = CommandToMakePrivate(path);
  // An INI file with a user key is warned about even when nobody else can read it, because the
  // keys are in the clear. An INI file without one falls to the second branch and is mentioned
  // only if others have access.
  if (layout == KeyFileLayout::Ini && HoldsUserKey(medium)) {
    std::string text = path +
                       " is an INI key file: its private keys are stored in the clear, for anyone "
                       "who can read it";
    if (!makePrivate.empty()) text += ", and other users can: " + makePrivate;
    context.Warn(text + ". A native copy protects them by a passphrase: rdhtool convert " +
                 ShellQuoted(path) + " NEW-FILE.rdh");
  } else if (!makePrivate.empty()) {
    context.Warn("other users can read or change " + path + ": " + makePrivate);
  }
}

}  // namespace

// The layout comes from the path and is settled before the medium is opened. All readings are
// finished before the first output, so a failed read leaves no half-printed report.
ExitCode RunInfo(CommandContext& context) {
  const std::string& mediaId = context.Args()[0];
  const KeyFileLayout layout = DetectLayout(MediaIdPath(mediaId));
  auto medium = context.OpenMedium(mediaId);
  const std::vector<ContactSummary> contacts = ReadContacts(*medium);
  const std::vector<ParameterValue> parameters = ReadParameters(*medium);
  const std::vector<KeyInfo> keys = ReadKeys(*medium);
  const bool withModulus = context.Line().Has("modulus");
  WarnAboutExposure(context, MediaIdPath(mediaId), layout, *medium);
  context.Print(context.Json()
                    ? InfoJson(mediaId, layout, parameters, contacts, keys, withModulus)
                    : InfoText(mediaId, layout, parameters, contacts, keys, withModulus));
  return ExitCode::Success;
}

// Collects the filled user slots, insists on the signature key, then writes JSON or the printable
// letter. Pending new keys are included, so one letter can carry up to four keys.
ExitCode RunIniLetter(CommandContext& context) {
  const std::string& mediaId = context.Args()[0];
  auto medium = context.OpenMedium(mediaId);
  // Filled in the order of the slots below, signature key first; the check after the loop depends
  // on that order.
  std::vector<IniLetterKey> letterKeys;
  for (const LONG keyId :
       {kUserSignatureKey, kUserCipherKey, kNewUserSignatureKey, kNewUserCipherKey}) {
    KeyInfo key = medium->ReadKey(keyId);
    if (key.status == kStatusEmpty) continue;
    std::vector<std::uint8_t> modulus = HexBytes(key.modulusHex);
    const Ripemd160Digest hash = IniLetterHash(kPublicExponent, modulus);
    // The hash is computed before this line because the move empties modulus.
    letterKeys.push_back({std::move(key), std::move(modulus), hash});
  }
  // Empty slots were skipped, so the signature key can only be the first entry or missing. A file
  // with just a cipher key has that key in front and is refused too.
  if (letterKeys.empty() || letterKeys.front().key.keyId != kUserSignatureKey) {
    throw ToolFailure(ExitCode::Failure,
                      "the key file holds no user signature key (129), which an INI letter needs; "
                      "generate it first (rdhtool genkey SMID 129)");
  }
  // Reads from the open medium at each call, for the contact that is selected in it.
  const auto value = [&](std::u16string_view name) {
    return Utf16ToUtf8(medium->GetParameter(name));
  };

  // The JSON form ends the command here. It carries the contact data and keys but no date and no
  // place to sign, and empty values stay empty.
  if (context.Json()) {
    JsonWriter json;
    json.BeginObject()
        .Key("userId")
        .String(value(u"UserID"))
        .Key("customerId")
        .String(value(u"CustomerID"))
        .Key("bankCode")
        .String(value(u"BankCode"))
        .Key("countryCode")
        .String(value(u"CountryCode"))
        .Key("keys")
        .BeginArray();
    for (const IniLetterKey& letterKey : letterKeys) {
      json.BeginObject()
          .Key("keyId")
          .Number(letterKey.key.keyId)
          .Key("role")
          .String(KeyRoleName(letterKey.key.keyId))
          .Key("number")
          .Number(letterKey.key.number)
          .Key("version")
          .Number(letterKey.key.version)
          .Key("exponent")
          .String(HexText(kPublicExponent))
          .Key("modulus")
          .String(letterKey.key.modulusHex)
          .Key("hash")
          .String(HexText(letterKey.hash))
          .EndObject();
    }
    json.EndArray().EndObject();
    context.Print(json.Text());
    return ExitCode::Success;
  }

  std::string text = "INI letter (HBCI RDH)\n\n";
  TextTable header;
  header.AddRow({"Date", Today()});
  header.AddRow({"User ID", Shown(value(u"UserID"))});
  header.AddRow({"Customer ID", Shown(value(u"CustomerID"))});
  header.AddRow({"Bank code", Shown(value(u"BankCode"))});
  header.AddRow({"Country code", Shown(value(u"CountryCode"))});
  text += header.Render(2);
  for (const IniLetterKey& letterKey : letterKeys) {
    const KeyInfo& key = letterKey.key;
    std::string role(KeyRoleName(key.keyId));
    // Plain ASCII arithmetic: 'k' is 107, less 97 plus 65 gives 75, 'K'. It needs a role name that
    // starts with a lower-case ASCII letter; anything else would come out as a wrong character.
    role[0] = static_cast<char>(role[0] - 'a' + 'A');
    text += "\n" + role + " (" + std::to_string(key.keyId) + ")\n";
    TextTable table;
    table.AddRow({"Key number", std::to_string(key.number)});
    table.AddRow({"Key version", std::to_string(key.version)});
    table.AddRow({"Exponent", GroupedHex(kPublicExponent, 1, " ")});
    text += table.Render(2);
    text += "  Modulus\n";
    for (std::size_t i = 0; i < letterKey.modulus.size(); i += 16) {
      // The last line takes what is left: 96 bytes make six full lines, 90 bytes five lines and
      // one of 10. Without the minimum, subspan would reach past the end.
      const std::size_t n = std::min<std::size_t>(16, letterKey.modulus.size() - i);
      text += "    " +
              GroupedHex(std::span<const std::uint8_t>(letterKey.modulus).subspan(i, n), 1, " ") +
              "\n";
    }
    text += "  Hash value (RIPEMD-160 over exponent and modulus, each 128 bytes)\n";
    const std::span<const std::uint8_t> hash(letterKey.hash);
    // The 20 bytes of the digest are printed as two lines of 10.
    text += "    " + GroupedHex(hash.first(10), 1, " ") + "\n";
    text += "    " + GroupedHex(hash.subspan(10), 1, " ") + "\n";
  }
  text +=
      "\nI confirm that the public keys above are mine.\n\n\n"
      "  ______________________________    ______________________________\n"
      "  Place, date                       Signature\n";
  context.Print(text);
  return ExitCode::Success;
}

}  // namespace rdhtool
