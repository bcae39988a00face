// The owner of memory that a COM call allocates for its caller with
// CoTaskMemAlloc (ProgIDFromCLSID, StringFromCLSID, ...): freed with
// CoTaskMemFree when the owner goes, on every path.
#pragma once
#include <objbase.h>

#include "platform/unique_resource.h"

namespace vmzim::com_runtime {

template <typename T>
struct CoTaskMemPolicy {
  using Handle = T*;
  static void Close(T* memory) noexcept { CoTaskMemFree(memory); }
};
template <typename T>
using CoTaskMem = platform::UniqueResource<CoTaskMemPolicy<T>>;

}  // namespace vmzim::com_runtime
