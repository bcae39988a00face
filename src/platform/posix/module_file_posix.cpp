/*
 * Reports no module path and no string resources: callers get empty text and zero length.
 */
#include "platform/module_file.h"

namespace vmzim::platform {

std::string ModuleFilePath() { return std::string(); }

std::size_t LoadModuleString(unsigned /*id*/, char* buffer, std::size_t size) noexcept {
  if (buffer != nullptr && size != 0) buffer[0] = '\0';
  return 0;
}

}  // namespace vmzim::platform
