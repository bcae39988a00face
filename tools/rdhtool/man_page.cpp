/*
 * Builds the manual page as one string: a fixed head, sections looped over the tables of commands,
 * options and exit codes, and a fixed tail. Text from the tables passes through Roff, which
 * escapes it. The literal pieces are markup already and must not pass through it, or their
 * backslashes would be printed. Roff knows a macro only at the start of a line, so a newline has
 * to precede each macro that is appended.
 */
#include "man_page.h"

#include <string_view>

#include "command_line.h"
#include "commands.h"

namespace rdhtool {
namespace {

// Text for roff: a backslash is written \e, a minus \- (so that options can
// be searched for and copied), and a line that would start with a control
// character is protected by \&.
std::string Roff(std::string_view text) {
  std::string out;
  bool lineStart = true;
  for (const char c : text) {
    // The start of the text counts as the start of a line, so ".rdh" becomes "\&.rdh", while the
    // dot in "a.rdh" is left alone.
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    // Tests the input character, not the escaped output, so the flag is set again only after a
    // newline in the text.
    lineStart = c == '\n';
  }
  return out;
}

std::string OptionItem(const OptionDefinition& option) {
  std::string item = ".TP\n.B \\-\\-" + Roff(option.name);
  // The tag line is bold, and the font switch sets the value's name in italics within it.
  if (option.takesValue) item += " \" \" \\fI" + Roff(option.valueName) + "\\fR";
  return item + "\n" + Roff(option.summary) + "\n";
}

}  // namespace

std::string ManPage() {
  std::string page =
      ".TH RDHTOOL 1 \"\" \"rdhtool " + Roff(ToolVersion()) + "\" \"User Commands\"\n";
  page +=
      ".SH NAME\n"
      "rdhtool \\- create, inspect, convert and maintain HBCI RDH key files\n"
      ".SH SYNOPSIS\n"
      ".B rdhtool\n"
      ".I COMMAND\n"
      "[\\fIARGUMENTS\\fR] [\\fIOPTIONS\\fR]\n"
      ".br\n"
      ".B rdhtool help\n"
      "[\\fICOMMAND\\fR]\n"
      ".SH DESCRIPTION\n"
      "rdhtool is the command\\-line host of the ZIMSecurityRDH component: it creates\n"
      "key files, shows and changes their contact data and keys, prints the INI letter,\n"
      "and tries the signature and session\\-key operations.\n"
      ".PP\n"
      "\\fISMID\\fR is a security media identifier: the key file's path, optionally\n"
      "followed by \\fB?ContactIndex=\\fR\\fIN\\fR (a contact of a multi\\-contact file,\n"
      "counted from 1) and \\fB&UserName=\\fR\\fINAME\\fR. Query names are case\\-sensitive.\n"
      ".PP\n"
      "Passphrases are never taken from the command line: they are asked without echo\n"
      "on the terminal (three tries), or read with the \\fB\\-\\-passphrase\\-\\fR options.\n"
      "Commands that would lose a key ask first on a terminal and need \\fB\\-\\-force\\fR\n"
      "without one. Before its first change a command keeps a copy of the key file as\n"
      "\\fIFILE\\fR.bak, unless \\fB\\-\\-no\\-backup\\fR is given.\n"
      ".SH COMMANDS\n";
  for (const CommandDefinition& command : Commands()) {
    // The quotation mark opened here is closed after the synopsis, so that name and synopsis form
    // a single heading argument.
    page += ".SS \"" + Roff(command.name);
    if (!command.synopsis.empty()) page += " " + Roff(command.synopsis);
    std::string summary(command.summary);
    // Only an ASCII letter is raised, by the distance of 32 between the cases: "c" is 99 and
    // becomes 67, "C". Other first characters stay as they are.
    if (!summary.empty() && summary[0] >= 'a' && summary[0] <= 'z')
      summary[0] = static_cast<char>(summary[0] - 32);
    page += "\"\n" + Roff(summary) + ".\n";
    // Nothing is added after the details, so they must bring their own final newline for the macro
    // that follows.
    if (!command.details.empty()) page += ".PP\n" + Roff(command.details);
    if (!command.options.empty()) {
      page += ".PP\nOptions:";
      // A blank precedes the first name and a comma each later one, giving "Options: --a, --b."
      // without a trailing comma.
      const char* separator = " ";
      for (const std::string_view name : command.options) {
        page += separator + std::string("\\fB\\-\\-") + Roff(name) + "\\fR";
        separator = ", ";
      }
      page += ".\n";
    }
  }
  page += ".SH OPTIONS\n";
  for (const OptionDefinition& option : KnownOptions()) page += OptionItem(option);
  page += ".SH EXIT STATUS\n";
  for (const ExitCodeMeaning& meaning : ExitCodeMeanings()) {
    page += ".TP\n.B " + std::to_string(meaning.code) + "\n" + Roff(meaning.text) + "\n";
  }
  page +=
      ".SH ENVIRONMENT\n"
      ".TP\n.B RDHTOOL_LIBRARY\n"
      "the component to load, as \\fB\\-\\-library\\fR does. Without either the tool\n"
      "loads it from beside itself, from the installed library folder, or through the\n"
      "dynamic loader's search.\n"
      ".TP\n.BR LC_ALL \", \" LC_MESSAGES \", \" LANG\n"
      "a value beginning with \\fBde\\fR shows the component's German text first in\n"
      "failure messages, as \\fB\\-\\-lang de\\fR does.\n"
      ".SH FILES\n"
      ".TP\n.IR FILE .bak\n"
      "the copy of a key file from before the last run that changed it, with the\n"
      "file's mode.\n"
      ".SH SEE ALSO\n"
      "The documents installed with the tool, tool.md and com.md among them.\n";
  return page;
}

}  // namespace rdhtool
