/*
 * Reads and writes single values of an INI file through the system's private-profile calls.
 */
#include "platform/profile_file.h"

#include <windows.h>

#include <limits>

namespace platform {

std::size_t ReadProfileValue(const std::string& path, const std::string& section,
                             const std::string& key, char* buffer, std::size_t size) {
  // Without room for a terminator nothing can be stored, so the call is skipped.
  if (buffer == nullptr || size == 0) return 0;
  const DWORD limit = static_cast<DWORD>(
      size < std::numeric_limits<DWORD>::max() ? size : std::numeric_limits<DWORD>::max());
  // The default is empty, so a missing key and an empty value both return 0; the count excludes
  // the terminator.
  return GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer, limit, path.c_str());
}

std::uint32_t WriteProfileValue(const std::string& path, const std::string& section,
                                const std::string& key, const std::string& value) {
  if (WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path.c_str()))
    return 0;
  const DWORD code = GetLastError();
  // 0 is this function's success value, so a failure without a code needs a substitute.
  return code != 0 ? code : ERROR_GEN_FAILURE;
}

}  // namespace platform
