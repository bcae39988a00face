#pragma once
#include "com_runtime/com_types.h"

namespace vmzim::com_runtime {

// A new BSTR holding exactly byteLength bytes (copied from bytes when not
// null), followed by a zero unit; SysAllocStringByteLen on Windows. Returns
// null when memory runs out.
BSTR AllocateBstrBytes(const void* bytes, UINT byteLength) noexcept;

}  // namespace vmzim::com_runtime
