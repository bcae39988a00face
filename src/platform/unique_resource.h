// UniqueResource: the one owner of a handle, a COM reference or memory that
// a call allocated for its caller. Move-only; what it holds is closed once,
// when the owner is reset, assigned over or destroyed, on every path. Each
// kind is one line of policy: the handle type and how to close one (never
// called for the empty handle, Handle{}):
//   struct BstrPolicy { using Handle = BSTR; static void Close(BSTR b) noexcept { ... } };
//   using OwnedBstr = UniqueResource<BstrPolicy>;
#pragma once
#include <type_traits>
#include <utility>

namespace vmzim::platform {

template <class Policy>
class UniqueResource {
 public:
  using Handle = typename Policy::Handle;

  UniqueResource() noexcept = default;
  // Takes over a handle the caller owns.
  explicit UniqueResource(Handle adopted) noexcept : handle_(adopted) {}
  UniqueResource(UniqueResource&& other) noexcept : handle_(other.Detach()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) Reset(other.Detach());
    return *this;
  }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;
  ~UniqueResource() { Reset(); }

  Handle Get() const noexcept { return handle_; }
  bool IsNull() const noexcept { return handle_ == Handle{}; }
  explicit operator bool() const noexcept { return !IsNull(); }
  auto operator->() const noexcept requires std::is_pointer_v<Handle> { return handle_; }

  // Closes what is held and gives the out-parameter slot for a new handle.
  Handle* Put() noexcept {
    Reset();
    return &handle_;
  }
  void** PutVoid() noexcept requires std::is_pointer_v<Handle> {
    return reinterpret_cast<void**>(Put());
  }
  // Hands the handle to the caller, who closes it.
  Handle Detach() noexcept { return std::exchange(handle_, Handle{}); }
  // Closes what is held and takes over adopted.
  void Reset(Handle adopted = Handle{}) noexcept {
    const Handle old = std::exchange(handle_, adopted);
    if (old != Handle{}) Policy::Close(old);
  }

 private:
  Handle handle_{};
};

}  // namespace vmzim::platform
