#pragma once
#include <string>

#include "com_runtime/com_types.h"
#include "platform/win32_code.h"

namespace vmzim::com_runtime {

// The registered ProgID of a class id (ProgIDFromCLSID on Windows). On POSIX
// there is no registry: the module registers its classes with
// RegisterClassProgId when it loads. Returns false when none is known or
// memory runs out.
bool ProgIdFromClassId(REFCLSID classId, std::u16string& progId) noexcept;

// POSIX only: makes a class's ProgID known to ProgIdFromClassId; returns 0 or
// ERROR_OUTOFMEMORY. A no-op returning 0 on Windows, where registration
// writes the registry.
platform::Win32Code RegisterClassProgId(REFCLSID classId, std::u16string progId) noexcept;

}  // namespace vmzim::com_runtime
