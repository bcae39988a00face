// The POSIX side keeps its own system texts: they must read exactly as
// Windows' English texts do (FormatMessage's text with its CR LF).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "com_runtime/system_text.h"

using namespace vmzim;
using namespace vmzim::com_runtime;

namespace {

// Checks SystemMessageText against a fixed table that pairs failure codes with their English
// texts. The one test walks the table, adds CR LF to the row's text and compares for exact
// equality, so a missing period or a changed capital fails. The rows are independent of each other
// and their order does not matter.
struct SystemTextCase {
  // Unsigned, because a value such as 0x8000FFFF does not fit a signed 32-bit field and brace
  // initialisation would reject it.
  std::uint32_t hr;
  const char* text;  // without the line end
};
// Closing periods are part of the expectation: 0x80070005 has one, 0x80004001 has none. Rows leave
// out the line end, since the test appends it.
const SystemTextCase kWindowsTexts[] = {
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
    {0x80070020u,
     "The process cannot access the file because it is being used by another process."},
    {0x80070021u,
     "The process cannot access the file because another process has locked a portion of the "
     "file."},
    {0x80070027u, "The disk is full."},
    {0x80070050u, "The file exists."},
    {0x80070070u, "There is not enough space on the disk."},
    {0x8007007Bu, "The filename, directory name, or volume label syntax is incorrect."},
    {0x80070091u, "The directory is not empty."},
    {0x800700B7u, "Cannot create a file when that file already exists."},
    {0x800700CEu, "The filename or extension is too long."},
};

TEST(SystemTextPosixTest, TextsReadAsOnWindows) {
  for (const SystemTextCase& c : kWindowsTexts) {
    // Names the failing row by its code in hex, as the table writes it. EXPECT_EQ then lets the
    // remaining rows run after a mismatch.
    SCOPED_TRACE(testing::Message() << std::hex << c.hr);
    EXPECT_EQ(com_runtime::SystemMessageText(static_cast<HRESULT>(c.hr)),
              std::string(c.text) + "\r\n");
  }
}

}  // namespace
