#include "platform/file.h"

namespace vmzim::platform {

bool FileNamesIgnoreCase() noexcept { return true; }

}  // namespace vmzim::platform
