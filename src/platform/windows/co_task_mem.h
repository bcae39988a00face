// The owner of memory that a COM call allocates for its caller with
// CoTaskMemAlloc (ProgIDFromCLSID, StringFromCLSID, ...): freed with
// CoTaskMemFree when the owner goes, on every path.
#pragma once
#include <objbase.h>

#include <utility>

namespace platform {

template <typename T>
class CoTaskMem {
 public:
  CoTaskMem() noexcept = default;
  CoTaskMem(const CoTaskMem&) = delete;
  CoTaskMem& operator=(const CoTaskMem&) = delete;
  CoTaskMem(CoTaskMem&& other) noexcept : memory_(std::exchange(other.memory_, nullptr)) {}
  CoTaskMem& operator=(CoTaskMem&& other) noexcept {
    if (this != &other) {
      Reset();
      memory_ = std::exchange(other.memory_, nullptr);
    }
    return *this;
  }
  ~CoTaskMem() { Reset(); }

  T* Get() const noexcept { return memory_; }
  // For the out-parameter of the call that allocates; frees what was held.
  T** Put() noexcept {
    Reset();
    return &memory_;
  }
  void Reset() noexcept { CoTaskMemFree(std::exchange(memory_, nullptr)); }

 private:
  T* memory_ = nullptr;
};

}  // namespace platform
