#include "platform/file.h"

namespace vmzim::platform {

bool FileNamesIgnoreCase() noexcept { return false; }

}  // namespace vmzim::platform
