// OLE Automation strings with Windows' layout: a 32-bit byte length in front
// of the 16-bit units, followed by a zero unit that the length leaves out.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "com_runtime/bstr.h"

namespace vmzim::com_runtime {

BSTR AllocateBstrBytes(const void* bytes, UINT byteLength) noexcept {
  if (byteLength > 0x7FFFFFF0u) return nullptr;
  const std::size_t total = sizeof(std::uint32_t) + byteLength + sizeof(OLECHAR);
  auto* block = static_cast<std::uint8_t*>(std::malloc(total));
  if (block == nullptr) return nullptr;
  const std::uint32_t length = byteLength;
  std::memcpy(block, &length, sizeof(length));
  std::uint8_t* text = block + sizeof(std::uint32_t);
  if (bytes != nullptr && byteLength != 0) {
    std::memcpy(text, bytes, byteLength);
  } else {
    std::memset(text, 0, byteLength);
  }
  // Zero terminator, plus the odd byte of an odd length.
  std::memset(text + byteLength, 0, sizeof(OLECHAR));
  return reinterpret_cast<BSTR>(text);
}

}  // namespace vmzim::com_runtime

namespace {

std::uint32_t* LengthField(BSTR b) {
  return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(b) -
                                          sizeof(std::uint32_t));
}

}  // namespace

extern "C" {

BSTR SysAllocString(const OLECHAR* psz) {
  if (psz == nullptr) return nullptr;
  UINT n = 0;
  while (psz[n] != 0) ++n;
  return SysAllocStringLen(psz, n);
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  if (ui > 0x3FFFFFF0u) return nullptr;
  return vmzim::com_runtime::AllocateBstrBytes(strIn, ui * static_cast<UINT>(sizeof(OLECHAR)));
}

void SysFreeString(BSTR bstrString) {
  if (bstrString != nullptr) std::free(LengthField(bstrString));
}

UINT SysStringLen(BSTR pbstr) {
  return pbstr == nullptr ? 0 : *LengthField(pbstr) / static_cast<UINT>(sizeof(OLECHAR));
}

UINT SysStringByteLen(BSTR bstr) { return bstr == nullptr ? 0 : *LengthField(bstr); }

}  // extern "C"
