#pragma once
#include <string>

#include "platform/com_types.h"

namespace platform {

// The registered ProgID of a class id (ProgIDFromCLSID on Windows). On POSIX
// there is no registry: the module registers its classes with
// RegisterClassProgId when it loads. Returns false when none is known.
bool ProgIdFromClassId(REFCLSID classId, std::u16string& progId);

// POSIX only: makes a class's ProgID known to ProgIdFromClassId. A no-op on
// Windows, where registration writes the registry.
void RegisterClassProgId(REFCLSID classId, std::u16string progId);

}  // namespace platform
