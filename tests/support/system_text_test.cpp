// System message texts and the ANSI code page, on every platform.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "com_runtime/system_text.h"
#include "support/com_test_util.h"
#include "support/errors.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;

namespace {

// The failure codes of the Win32 family and the basic ones the component
// returns have a system text on every platform, ending with FormatMessage's
// CR LF, and an exception's description is that text. (The remaining COM
// codes, such as E_UNEXPECTED, E_POINTER and the DISP_E_ and CLASS_E_
// codes, have texts on Windows but none under Wine 8; the POSIX table test
// covers them.)
const std::uint32_t kCodesWithText[] = {
    0x80004001u, 0x80004005u, 0x8007000Eu, 0x80070057u, 0x80070002u, 0x80070003u,
    0x80070005u, 0x80070006u, 0x80070008u, 0x80070013u, 0x80070015u, 0x8007001Du,
    0x8007001Eu, 0x8007001Fu, 0x80070020u, 0x80070021u, 0x80070027u, 0x80070050u,
    0x80070070u, 0x8007007Bu, 0x80070091u, 0x800700B7u, 0x800700CEu,
};

TEST(SystemTextTest, ReturnedCodesHaveASystemText) {
  for (std::uint32_t code : kCodesWithText) {
    const auto hr = static_cast<HRESULT>(code);
    SCOPED_TRACE(testing::Message() << std::hex << code);
    const std::string text = com_runtime::SystemMessageText(hr);
    ASSERT_GT(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(vmCOM::Exception(hr).Description().View(), test::AnsiText(text));
  }
}

TEST(SystemTextTest, UnknownCodesHaveNoText) {
  const std::uint32_t kUnknown[] = {0xE0041234u, 0x8004FFFEu};
  for (std::uint32_t code : kUnknown) {
    SCOPED_TRACE(testing::Message() << std::hex << code);
    EXPECT_EQ(com_runtime::SystemMessageText(static_cast<HRESULT>(code)), "");
    EXPECT_TRUE(vmCOM::Exception(static_cast<HRESULT>(code)).Description().IsNull());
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
    EXPECT_EQ(test::AnsiText(c.narrow), c.wide);
    EXPECT_EQ(WidenAnsi(c.narrow).View(), c.wide);
  }
  EXPECT_EQ(test::AnsiText(""), u"");
}

}  // namespace
