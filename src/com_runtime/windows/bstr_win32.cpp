/*
 * Leaves the allocation to the system, so SysFreeString releases the result.
 */
#include "com_runtime/bstr.h"

namespace vmzim::com_runtime {

BSTR AllocateBstrBytes(const void* bytes, UINT byteLength) noexcept {
  return SysAllocStringByteLen(static_cast<LPCSTR>(bytes), byteLength);
}

}  // namespace vmzim::com_runtime
