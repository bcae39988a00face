// OwnedBstr: owns one BSTR that the component received (an out-string of
// another object) or made, and frees it once.
#pragma once
#include "com_runtime/com_types.h"
#include "platform/unique_resource.h"

namespace vmzim::support {

struct BstrPolicy {
  using Handle = BSTR;
  static void Close(BSTR text) noexcept { SysFreeString(text); }
};
using OwnedBstr = platform::UniqueResource<BstrPolicy>;

}  // namespace vmzim::support
