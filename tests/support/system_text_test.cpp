// System message texts and the ANSI code page: the POSIX side keeps its own
// texts, which must read as Windows' English texts do.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/system_text.h"
#include "support/com_test_util.h"
#include "support/errors.h"

namespace {

struct SystemTextCase {
  std::uint32_t hr;
  const char* text;  // without the line end
};
// The HRESULTs the component returns without a message of its own.
const SystemTextCase kSystemTexts[] = {
    {0x8000FFFFu, "Catastrophic failure"},
    {0x80004001u, "Not implemented"},
    {0x80004002u, "No such interface supported"},
    {0x80004003u, "Invalid pointer"},
    {0x80004005u, "Unspecified error"},
    {0x8007000Eu, "Not enough memory resources are available to complete this operation."},
    {0x80070057u, "The parameter is incorrect."},
    {0x80020005u, "Type mismatch."},
    {0x80020009u, "Exception occurred."},
    {0x80040110u, "Class does not support aggregation (or class object is remote)"},
    {0x80040111u, "ClassFactory cannot supply requested class"},
    {0x80070002u, "The system cannot find the file specified."},
    {0x80070003u, "The system cannot find the path specified."},
    {0x80070005u, "Access is denied."},
    {0x80070006u, "The handle is invalid."},
    {0x80070008u, "Not enough memory resources are available to process this command."},
    {0x80070013u, "The media is write protected."},
    {0x80070015u, "The device is not ready."},
    {0x8007001Du, "The system cannot write to the specified device."},
    {0x8007001Eu, "The system cannot read from the specified device."},
    {0x8007001Fu, "A device attached to the system is not functioning."},
    {0x80070020u, "The process cannot access the file because it is being used by another process."},
    {0x80070021u, "The process cannot access the file because another process has locked a portion of the file."},
    {0x80070027u, "The disk is full."},
    {0x80070050u, "The file exists."},
    {0x80070070u, "There is not enough space on the disk."},
    {0x8007007Bu, "The filename, directory name, or volume label syntax is incorrect."},
    {0x80070091u, "The directory is not empty."},
    {0x800700B7u, "Cannot create a file when that file already exists."},
    {0x800700CEu, "The filename or extension is too long."},
};

TEST(SystemTextTest, EveryReturnedHresultHasItsEnglishText) {
  for (const SystemTextCase& c : kSystemTexts) {
    SCOPED_TRACE(testing::Message() << std::hex << c.hr);
    const std::string text = platform::SystemMessageText(static_cast<HRESULT>(c.hr));
    EXPECT_EQ(text, std::string(c.text) + "\r\n") << "FormatMessage ends a system text with CR LF";
  }
}

TEST(SystemTextTest, UnknownCodesHaveNoText) {
  const std::uint32_t kUnknown[] = {0xE0041234u, 0x8004FFFEu, 0x00000001u};
  for (std::uint32_t hr : kUnknown) {
    SCOPED_TRACE(testing::Message() << std::hex << hr);
    EXPECT_EQ(platform::SystemMessageText(static_cast<HRESULT>(hr)), "");
    EXPECT_TRUE(vmCOM::Exception(static_cast<HRESULT>(hr)).Description().IsNull());
  }
}

struct AnsiCase {
  const char* behaviour;
  const char* narrow;
  std::u16string_view wide;
};
// Windows-1252: Latin-1 except in 0x80..0x9F, where most bytes stand for
// typographic characters and the five undefined ones for the control
// characters of the same value.
const AnsiCase kAnsi[] = {
    {"ASCII", "Abc 09", u"Abc 09"},
    {"umlauts and sharp s", "\xC4\xD6\xDC\xE4\xF6\xFC\xDF", u"ÄÖÜäöüß"},
    {"euro sign", "\x80", u"\u20AC"},
    {"quotes and dashes", "\x84\x93\x94\x96\x97", u"\u201E\u201C\u201D\u2013\u2014"},
    {"undefined bytes", "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},
    {"top of the range", "\xA0\xFF", u"\u00A0\u00FF"},
};

TEST(SystemTextTest, AnsiCodePageIsWindows1252) {
  for (const AnsiCase& c : kAnsi) {
    SCOPED_TRACE(c.behaviour);
    EXPECT_EQ(platform::WidenAnsiText(c.narrow), c.wide);
    EXPECT_EQ(WidenAnsi(c.narrow).View(), c.wide);
  }
  EXPECT_EQ(platform::WidenAnsiText(""), u"");
}

}  // namespace
