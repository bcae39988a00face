// Without a system message catalogue the POSIX side keeps its own texts for
// the HRESULTs the component returns: the English texts Windows shows, with
// FormatMessage's trailing line end.
#include "com_runtime/system_text.h"

#include <cstdint>

namespace vmzim::com_runtime {

namespace {

// The code is held unsigned because HRESULT is signed and the failure values above 0x7FFFFFFF
// would not fit it without narrowing.
struct SystemText {
  std::uint32_t hr;
  const char* text;
};

// Entries of the form 0x8007xxxx wrap a Win32 error in the low 16 bits: 0x80070005 is error 5,
// access denied. The search is linear, so the order of entries is free as long as no code appears
// twice.
constexpr SystemText kSystemTexts[] = {
    {0x8000FFFFu, "Catastrophic failure\r\n"},
    {0x80004001u, "Not implemented\r\n"},
    {0x80004002u, "No such interface supported\r\n"},
    {0x80004003u, "Invalid pointer\r\n"},
    {0x80004005u, "Unspecified error\r\n"},
    {0x8007000Eu, "Not enough memory resources are available to complete this operation.\r\n"},
    {0x80070057u, "The parameter is incorrect.\r\n"},
    {0x80020005u, "Type mismatch.\r\n"},
    {0x80020009u, "Exception occurred.\r\n"},
    {0x80040110u, "Class does not support aggregation (or class object is remote)\r\n"},
    {0x80040111u, "ClassFactory cannot supply requested class\r\n"},
    {0x80070002u, "The system cannot find the file specified.\r\n"},
    {0x80070003u, "The system cannot find the path specified.\r\n"},
    {0x80070005u, "Access is denied.\r\n"},
    {0x80070006u, "The handle is invalid.\r\n"},
    {0x80070008u, "Not enough memory resources are available to process this command.\r\n"},
    {0x80070013u, "The media is write protected.\r\n"},
    {0x80070015u, "The device is not ready.\r\n"},
    {0x8007001Du, "The system cannot write to the specified device.\r\n"},
    {0x8007001Eu, "The system cannot read from the specified device.\r\n"},
    {0x8007001Fu, "A device attached to the system is not functioning.\r\n"},
    {0x80070020u,
     "The process cannot access the file because it is being used by another process.\r\n"},
    {0x80070021u,
     "The process cannot access the file because another process has locked a portion of the "
     "file.\r\n"},
    {0x80070027u, "The disk is full.\r\n"},
    {0x80070050u, "The file exists.\r\n"},
    {0x80070070u, "There is not enough space on the disk.\r\n"},
    {0x8007007Bu, "The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {0x80070091u, "The directory is not empty.\r\n"},
    {0x800700B7u, "Cannot create a file when that file already exists.\r\n"},
    {0x800700CEu, "The filename or extension is too long.\r\n"},
};

// Windows-1252 code points of the bytes 0x80 to 0x9F; 0 where undefined
// (those bytes map to the control character of the same value).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

// Matches the whole 32-bit value, so a bare Win32 code such as 5 finds nothing and gives an empty
// string; it must be wrapped as 0x80070005 first.
std::string SystemMessageText(HRESULT hr) noexcept {
  for (const SystemText& entry : kSystemTexts) {
    if (entry.hr != static_cast<std::uint32_t>(hr)) continue;
    // Building the string can allocate, and an exception leaving a noexcept function would end the
    // process.
    try {
      return entry.text;
    } catch (...) {
      return std::string();
    }
  }
  return std::string();
}

// For the bytes 0x41 0x80 and room for two units it writes 0x0041 0x20AC and returns 2.
std::size_t WidenAnsiText(std::string_view text, char16_t* out, std::size_t capacity) noexcept {
  // Nothing is written when the room is short, yet the return value is the same as on success, so
  // the caller has to compare it with its capacity.
  if (out == nullptr || capacity < text.size()) return text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, byte 0x80 would otherwise widen to 0xFF80.
    const auto b = static_cast<unsigned char>(text[i]);
    char16_t unit = b;
    // Only 0x80 to 0x9F differ from Unicode: 0x85 takes index 5 and becomes 0x2026, while 0x81
    // finds 0 in the table and stays 0x0081.
    if (b >= 0x80 && b <= 0x9F && kCp1252High[b - 0x80] != 0) unit = kCp1252High[b - 0x80];
    out[i] = unit;
  }
  return text.size();
}

}  // namespace vmzim::com_runtime
