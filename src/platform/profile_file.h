// Profile (INI) files, as GetPrivateProfileStringA and
// WritePrivateProfileStringA read and write them. (The names differ from the
// Win32 ones, which <windows.h> turns into macros.)
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Copies the value of key in section into buffer (size bytes, zero
// terminated; a missing key gives the empty text) and returns the number of
// characters copied without the terminator: size - 1 when the value did not
// fit. Section and key names match without regard to case.
std::size_t ReadProfileValue(const std::string& path, const std::string& section,
                             const std::string& key, char* buffer, std::size_t size);

// Writes key=value into section, replacing the value in place or appending
// the key at the end of its section, creating the section or the file when
// missing. Returns 0 on success, otherwise the Win32 error code.
std::uint32_t WriteProfileValue(const std::string& path, const std::string& section,
                                const std::string& key, const std::string& value);

}  // namespace platform
