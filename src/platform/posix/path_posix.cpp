#include "platform/file.h"

namespace platform {

bool FileNamesIgnoreCase() noexcept { return false; }

}  // namespace platform
