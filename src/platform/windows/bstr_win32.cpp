/*
 * Builds a BSTR from counted bytes, so embedded zeros are kept.
 */
#include "platform/bstr.h"

namespace vmzim::platform {

BSTR AllocateBstrBytes(const void* bytes, UINT byteLength) noexcept {
  return SysAllocStringByteLen(static_cast<LPCSTR>(bytes), byteLength);
}

}  // namespace vmzim::platform
