#pragma once
#include <cstdint>

#include "com_runtime/com_types.h"
#include "platform/win32_code.h"

namespace vmzim::support {

// The standard HRESULT_FROM_WIN32 rule: 0x80070000 OR the code's low 16 bits;
// a code of 0 gives 0.
constexpr HRESULT HresultFromWin32(std::uint32_t code) noexcept {
  return code == 0 ? 0 : static_cast<HRESULT>(0x80070000u | (code & 0xFFFFu));
}

}  // namespace vmzim::support
