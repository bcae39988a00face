// ComPtr: owns one reference to a COM interface and releases it once.
#pragma once
#include "com_runtime/com_types.h"
#include "platform/unique_resource.h"

namespace vmzim::support {

template <typename Interface>
struct ComReferencePolicy {
  using Handle = Interface*;
  static void Close(Interface* reference) noexcept { reference->Release(); }
};
template <typename Interface>
using ComPtr = platform::UniqueResource<ComReferencePolicy<Interface>>;

}  // namespace vmzim::support
