#include "platform/file.h"

namespace platform {

bool FileNamesIgnoreCase() noexcept { return true; }

}  // namespace platform
